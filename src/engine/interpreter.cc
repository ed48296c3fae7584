#include "engine/interpreter.h"

#include "commands/table.h"

namespace kelvo {

Outcome Interpreter::dispatch(const Scanned& k) {
  switch (k.kind) {
  case Scanned::Nothing: break;
  case Scanned::Command: return run_command(k.c);
  case Scanned::RegisterCommand: return run_register_command(k.command, k.c, k.negated);
  case Scanned::ShellRefused: return commands::fail(state_, ErrorKind::ShellRefused);
  }
  return {};
}

Outcome Interpreter::run_command(char32_t c) {
  if (c < 128) {
    if (Command run = command_table()[c]) return run(state_);
  }
  return commands::fail(state_, Diagnostic{ErrorKind::Unimplemented, c, {}});
}

Outcome Interpreter::run_register_command(char32_t command, char32_t name, bool negated) {
  return register_command_table()[command](state_, name, negated);
}

void Interpreter::take_interrupt() {
  *interrupt_ = 0;
  scanner_.reset();
  interrupted_ = true;
  state_.reporter.report(ErrorKind::Interrupted);
}

}  // namespace kelvo
