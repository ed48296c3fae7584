// x ? q Q and the conditionals < > = (with their negations after `!`).
#ifndef KELVO_COMMANDS_MACROS_H_
#define KELVO_COMMANDS_MACROS_H_

#include "commands/command.h"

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
/// What pushing `value` (null when there is none) and then `operand`, and
/// then the comparison into `name`, would do, when both pushed values would
/// go again: the stack is left as it was.
Branch compare_operand_fast(State&, const Value* value, const Number& operand, char comparison,
                            unsigned char name, bool negated);

}  // namespace kelvo::commands

#endif  // KELVO_COMMANDS_MACROS_H_
