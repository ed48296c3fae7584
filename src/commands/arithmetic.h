// + - * / % ~ ^ | v: the arithmetic commands. Each tests its operands without
// removing them (v excepted), asks the size limits, and only then replaces
// the operands by the result, so a refused command leaves the stack as it was.
//
// The interpreter runs the hot ones through their fast paths, declared
// beside them: each does what its command does when that cannot go wrong
// and returns true, or changes nothing and returns false, and the command
// itself then runs and reports the error.
#ifndef KELVO_COMMANDS_ARITHMETIC_H_
#define KELVO_COMMANDS_ARITHMETIC_H_

#include "commands/command.h"
#include "number/limits.h"

namespace kelvo::commands {

Outcome add(State&);
Outcome subtract(State&);
Outcome multiply(State&);
Outcome divide(State&);
Outcome remainder(State&);
Outcome divide_with_remainder(State&);
Outcome power(State&);
Outcome modular_power(State&);
Outcome square_root(State&);

// Fast paths of + - * and /: the result replaces the lower operand in its
// own storage, then the top goes.
bool add_fast(State&);
bool subtract_fast(State&);
bool multiply_fast(State&);
bool divide_fast(State&);

/// A number of the stack changed in place from `before` bytes of storage.
inline void account_change(State& s, std::uint64_t before, const Number& now) {
  if (!s.counting()) return;
  s.account(static_cast<std::int64_t>(now.storage_bytes()) - static_cast<std::int64_t>(before));
}

/// + - or * with its top operand `b` not yet on the stack (a number typed
/// right before the command): what pushing it and running the command would
/// do, without the push. False changes nothing. Inline: the interpreter
/// runs it for every number typed before one of them. It leaves the memory
/// account alone: the interpreter's loop under a limit tells the account
/// what the number changed by.
template <limits::Refusal (*kCheck)(const Number&, const Number&),
          void (*kApply)(Number&, const Number&)>
bool with_operand_fast(State& s, const Number& b) {
  if (s.stack.empty()) return false;
  Value& top = s.stack.back();
  // A string's number is a holder, never held small: the forms are tested
  // first, the type only past them.
  Number& a = top.number();
  if constexpr (kCheck == limits::check_add) {
    // Two words at one shift always add (the check says so at once): said
    // here, the sum's own test of the same forms is seen to hold.
    if (a.held_small() && b.held_small() && a.shift() == b.shift()) {
      kApply(a, b);
      return true;
    }
  }
  if (!top.is_number() || kCheck(a, b)) return false;
  kApply(a, b);
  return true;
}
/// The one of the three for the command character `+`, `-` or `*`.
inline bool join_operand_fast(State& s, char command, const Number& b) {
  switch (command) {
  case '+': return with_operand_fast<limits::check_add, Number::add_to>(s, b);
  case '-': return with_operand_fast<limits::check_add, Number::subtract_from>(s, b);
  default: return with_operand_fast<limits::check_multiply, Number::multiply_by>(s, b);
  }
}

}  // namespace kelvo::commands

#endif  // KELVO_COMMANDS_ARITHMETIC_H_
