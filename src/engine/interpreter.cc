#include "engine/interpreter.h"

#include "commands/table.h"
#include "integer/run_room.h"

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
  switch (interrupt_->exchange(0, std::memory_order_relaxed)) {
  case kStopMemory: stop_run(ErrorKind::MemoryLimit, false); break;
  case kStopSteps: stop_run(ErrorKind::StepLimit, false); break;
  default: stop_run(ErrorKind::Interrupted, true); break;
  }
}

void Interpreter::stop_run(ErrorKind why, bool report) {
  scanner_.reset();
  interrupted_ = true;
  stop_kind_ = why;
  if (report) state_.reporter.report(why);
}

InputEnd Interpreter::evaluate(ByteStream& in) {
  if (budgeted_) return evaluate_limited(in);
  return evaluate_stream(in);
}

// The size checks of the commands see the limits through the run's room on
// this thread. A check's refusal raises the stop word; when nothing came
// after it, the run ends stopped all the same, and so does one whose last
// command took its values past the memory limit, so that the stop is never
// left to a later run.
InputEnd Interpreter::evaluate_limited(ByteStream& in) {
  steps_left_ = limits_.steps;
  last_held_ = held_bytes();
  const integer::RunRoom::Held held = [](const void* owner) {
    return static_cast<const Interpreter*>(owner)->held_bytes();
  };
  integer::RunRoom room(limits_.memory, held, this, limits_.steps != 0 ? &steps_left_ : nullptr,
                        *interrupt_, kStopMemory, kStopSteps);
  const integer::RunRoom::Scope scope(room);
  InputEnd end = evaluate_stream(in);
  const int word = interrupt_->load(std::memory_order_relaxed);
  if (word == kStopMemory || word == kStopSteps) {
    take_interrupt();
  } else if (!end.interrupted && !end.failed && !within_budget(0)) {
    stop_run(stop_kind_, true);
  }
  if (interrupted_) {
    interrupted_ = false;
    if (!end.interrupted && end.outcome.kind == Outcome::Continue && !end.failed) {
      end.interrupted = true;
      end.stop = stop_kind_;
    }
  }
  return end;
}

}  // namespace kelvo
