// x ? q Q and the conditionals < > = (with their negations after `!`).
#ifndef KELVO_COMMANDS_MACROS_H_
#define KELVO_COMMANDS_MACROS_H_

#include <cstdint>

#include "commands/command.h"
#include "commands/register_commands.h"

namespace kelvo::commands {

Outcome execute(State&);
Outcome read_and_run(State&);
Outcome quit(State&);
Outcome quit_levels(State&);
Outcome if_less(State&, char32_t name, bool negated);
Outcome if_greater(State&, char32_t name, bool negated);
Outcome if_equal(State&, char32_t name, bool negated);

/// A conditional's fast path. `done` false: nothing changed, and the
/// command must run. Otherwise `run` names the text to run (a string in its
/// register, which nothing changes before the caller has used it) or is
/// null when there is nothing to run.
struct Branch {
  bool done = false;
  const SharedText* run = nullptr;
};
/// `comparison` is `<`, `>` or `=`.
Branch compare_fast(State&, char comparison, unsigned char name, bool negated);
/// The results of Number::compare(a, b), a the top, that make a comparison
/// (`<`, `>` or `=`, after `!` when negated) run its register: bit c + 1
/// for the result c.
constexpr std::uint8_t branch_outcomes(char comparison, bool negated) {
  const std::uint8_t taken = comparison == '<' ? 1 : comparison == '>' ? 4 : 2;
  return negated ? static_cast<std::uint8_t>(7 & ~taken) : taken;
}
/// Whether pushing `value` (null when there is none) and then `operand`,
/// then a comparison (`outcomes`, see branch_outcomes), would run its
/// register: 1 yes, 0 no, -1 when the comparison cannot run so (no value,
/// or not a number). The operand is the top (a), the value below it (b).
inline int operand_comparison(const Value* value, const Number& operand,
                              const std::uint8_t& outcomes) {
  if (value == nullptr || !value->is_number()) return -1;
  const int c = Number::compare(operand, value->number());
  // (Taken by reference: read here, after the comparison, the loop keeps it
  // in no register.)
  return (outcomes >> (c + 1)) & 1;
}
/// The branch of a comparison that was taken: register `name`'s string, or
/// nothing when it holds a number; not done when it is empty. The register
/// is looked up before the compared values are popped (popping cannot change
/// it), so that an empty one can still decline with nothing changed.
inline Branch taken_branch(const State& s, unsigned char name) {
  const Value* v = register_value(s, name);
  if (v == nullptr) return {};
  return Branch{true, v->is_string() ? &v->shared_text() : nullptr};
}

}  // namespace kelvo::commands

#endif  // KELVO_COMMANDS_MACROS_H_
