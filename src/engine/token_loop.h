// The one token loop, over either source of tokens (a stream's bytes, cut as
// they are read, or a macro frame's cached tokens): a template, so that each
// source's steps are inlined into its own copy of the loop.
#ifndef KELVO_ENGINE_TOKEN_LOOP_H_
#define KELVO_ENGINE_TOKEN_LOOP_H_

#include <atomic>
#include <cstdint>

#include "commands/arithmetic.h"
#include "commands/macros.h"
#include "commands/register_commands.h"
#include "commands/stack.h"
#include "engine/interpreter.h"
#include "engine/tokenizer.h"

namespace kelvo {

// A literal's value was formed as typed in base ten: in another input base
// it takes the general path. Which of the two loops runs is decided on
// entry; only a general command can change the base, and the loop in base
// ten returns after one that did (its caller comes back at once, since its
// source has not declined). So is whether the steps and the memory are
// counted: only while a limit is set.
template <class Source>
Outcome Interpreter::run_tokens(Source& src) {
  if (budgeted_) {
    return state_.input_base_is_ten() ? run_tokens_in<true, true>(src)
                                      : run_tokens_in<false, true>(src);
  }
  return state_.input_base_is_ten() ? run_tokens_in<true, false>(src)
                                    : run_tokens_in<false, false>(src);
}

// A number or string pushed by the loop. Without a limit the memory account
// is not kept (it is counted afresh when a limit is set), and the loop does
// not even look whether it is: the test, in the loop, costs the loop more
// than itself.
template <bool kCounted, class V>
[[gnu::always_inline]] inline void loop_push(State& s, const V& v) {
  if constexpr (kCounted) {
    s.push(Value(v));
  } else {
    s.stack.push_back(Value(v));
  }
}

// Each fast command's case of the loop below: its fast path, which may decline.
#define KELVO_FAST_COMMAND_CASE(op, character, fast_path) \
  case Token::op: done = fast_path(s); break;

// A token runs by its fast path where it has one and it does not decline;
// otherwise by its general path, which is what its characters would do.
// The fast paths never touch the scanner state or the frames, so they loop
// here without saving the place. Before each token, the stop word, and in
// the budgeted copy the limits.
//
// `verified` is the loop test whose register was seen to hold this very
// text, since the last command that may have written a register: taken
// again, it repeats the text without looking.
template <bool kBaseTen, bool kBudgeted, class Source>
Outcome Interpreter::run_tokens_in(Source& src) {
  State& s = state_;
  const StopFlag* const interrupt = interrupt_;
  typename Source::Cursor c = src.cursor();
  const Token* verified = nullptr;
  while (src.more(c)) {
    const Token* const t = src.take(c);
    if (interrupt->load(std::memory_order_relaxed) != 0) return interrupted(src, c);
    if (kBudgeted && !within_budget(t->commands())) return over_budget(src, c, *t);
    commands::Branch branch;
    const Value* compared = nullptr;
    bool done = false;
    if (!kBaseTen && t->has_literal()) goto general;
    switch (t->op) {
      KELVO_FAST_COMMANDS(KELVO_FAST_COMMAND_CASE)
    case Token::Literal: loop_push<kBudgeted>(s, t->number); continue;
    case Token::String: loop_push<kBudgeted>(s, t->text); continue;
    case Token::Duplicate: commands::duplicate_top(s); continue;
    case Token::JoinNumber:
      done = kBudgeted ? join_counted(*t) : commands::join_operand_fast(s, t->command, t->number);
      break;
    case Token::Load: done = commands::load_fast(s, t->register_name()); break;
    case Token::Store: done = store(*t, verified); break;
    case Token::Compare:
      branch = commands::compare_fast(s, t->command, t->register_name(), t->negated);
      break;
    case Token::DuplicateCompare: compared = s.peek(0); goto compare;
    case Token::LoadCompare:
      compared = commands::register_value(s, t->register_name());
    compare:
      if (loop_test(*t, compared, verified, branch)) {
        src.repeat(c);
        continue;
      }
      break;
    case Token::Command:
    case Token::RegisterCommand: break;
    default: __builtin_unreachable();  // every op is listed: no range test
    }
    if (done) continue;
    if (branch.done) {
      if (branch.run == nullptr) continue;
      if (src.tail_call(c, *t, *branch.run)) {
        verified = t;
        continue;
      }
      src.save(c, *t);
      return Outcome::run_macro(*branch.run);
    }
  general:
    src.save(c, *t);
    if (Outcome o = run_general(*t); o.kind != Outcome::Continue) return o;
    src.resume(c);
    verified = nullptr;
    if (s.input_base_is_ten() != kBaseTen) return {};
  }
  src.stop(c);
  return {};
}
#undef KELVO_FAST_COMMAND_CASE

// A loop's test, compared in place: `branch` is what it runs (done and
// nothing when it is not taken, not done when it declines). True when it is
// `verified`, taken again: the text repeats.
[[gnu::always_inline]] inline bool Interpreter::loop_test(const Token& t, const Value* compared,
                                                          const Token* verified,
                                                          commands::Branch& branch) const {
  const int taken = commands::operand_comparison(compared, t.number, t.outcomes);
  if (taken == 0) branch = commands::Branch{true, nullptr};
  if (taken <= 0) return false;
  if (&t == verified) return true;
  branch = commands::taken_branch(state_, static_cast<unsigned char>(t.compare_name));
  return false;
}

// A number joined to its operator under a limit: the account is told what
// the number on the stack changed by.
inline bool Interpreter::join_counted(const Token& t) {
  const Value* top = state_.peek(0);
  const std::uint64_t before =
      top != nullptr && top->is_number() ? top->number().storage_bytes() : 0;
  if (!commands::join_operand_fast(state_, t.command, t.number)) return false;
  commands::account_change(state_, before, state_.stack.back().number());
  return true;
}

// A store: the register changes, and the loop test is looked at again.
[[gnu::always_inline]] inline bool Interpreter::store(const Token& t, const Token*& verified) {
  verified = nullptr;
  return commands::store_fast(state_, t.register_name());
}

template <class Source>
Outcome Interpreter::interrupted(Source& src, typename Source::Cursor& c) {
  src.stop(c);
  take_interrupt();
  return {};
}

// A limit reached before `t`: the parts of it that the steps left still
// cover run, and the run stops.
template <class Source>
Outcome Interpreter::over_budget(Source& src, typename Source::Cursor& c, const Token& t) {
  if (stop_kind_ == ErrorKind::StepLimit) run_parts(t, steps_left_);
  src.stop(c);
  stop_run(stop_kind_, true);
  return {};
}

}  // namespace kelvo

#endif  // KELVO_ENGINE_TOKEN_LOOP_H_
