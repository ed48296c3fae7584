// The token loop for each source of its tokens, and a token's general path:
// what its characters would do, fed one by one from the clean state. The
// loop itself is a template, in token_loop.h.
#include "engine/token_loop.h"

#include "commands/stack.h"
#include "engine/macro_runner.h"
#include "engine/stream_input.h"

namespace kelvo {

// The copies that count the steps and the memory are made in
// token_loop_limited.cc: made here too, they would spend the inlining this
// unit is allowed on code that runs only under a limit.
extern template Outcome Interpreter::run_tokens_in<true, true>(StreamTokens&);
extern template Outcome Interpreter::run_tokens_in<false, true>(StreamTokens&);
extern template Outcome Interpreter::run_tokens_in<true, true>(FrameTokens&);
extern template Outcome Interpreter::run_tokens_in<false, true>(FrameTokens&);

// The loop for each source of tokens, both here, next to the general path
// they share; the stream input and the macro runner call them.
template Outcome Interpreter::run_tokens(StreamTokens&);
template Outcome Interpreter::run_tokens(FrameTokens&);

void Interpreter::push_literal(const Token& t) {
  if (state_.input_base_is_ten()) {
    typed().push(t.number);
  } else {
    typed().push(literal_value(t.literal_from(), t.literal_to(), state_.input_base));
  }
}

// What the characters of `t` do before its command number `commands` + 1:
// a number joined to its operator is pushed, a fused `d` or `l` runs and
// pushes its number when one command is left for it.
void Interpreter::run_parts(const Token& t, std::uint64_t commands) {
  switch (t.op) {
  case Token::JoinNumber: push_literal(t); break;
  case Token::DuplicateCompare:
    if (commands == 0) break;
    commands::duplicate_top(state_);
    push_literal(t);
    break;
  case Token::LoadCompare:
    if (commands == 0) break;
    run_register_command('l', static_cast<unsigned char>(t.name), false);
    push_literal(t);
    break;
  default: break;
  }
}

Outcome Interpreter::run_general(const Token& t) {
  const auto name = static_cast<unsigned char>(t.name);
  const auto compare_name = static_cast<unsigned char>(t.compare_name);
  switch (t.op) {
  case Token::Literal: push_literal(t); return {};
  case Token::String: typed().push(t.text); return {};
  case Token::JoinNumber:
    push_literal(t);
    return run_command(static_cast<unsigned char>(t.command));
  case Token::DuplicateCompare:
    commands::duplicate_top(state_);
    push_literal(t);
    return run_register_command(static_cast<unsigned char>(t.command), compare_name, t.negated);
  case Token::LoadCompare:
    run_register_command('l', name, false);
    push_literal(t);
    return run_register_command(static_cast<unsigned char>(t.command), compare_name, t.negated);
  case Token::Load:
  case Token::Store:
  case Token::Compare:
  case Token::RegisterCommand:
    return run_register_command(static_cast<unsigned char>(t.command), name, t.negated);
#define KELVO_FAST_COMMAND_CASE(op, character, fast_path) case Token::op:
    KELVO_FAST_COMMANDS(KELVO_FAST_COMMAND_CASE)
#undef KELVO_FAST_COMMAND_CASE
  case Token::Duplicate:
  case Token::Command: break;
  }
  return run_command(static_cast<unsigned char>(t.command));
}

}  // namespace kelvo
