// c d r z @: commands that work on the main stack without looking into values.
#ifndef KELVO_COMMANDS_STACK_H_
#define KELVO_COMMANDS_STACK_H_

#include "commands/command.h"

namespace kelvo::commands {

Outcome clear_stack(State&);
Outcome duplicate(State&);
Outcome exchange(State&);
Outcome stack_depth(State&);
Outcome version(State&);

/// `d` itself: it cannot fail (an empty stack is not an error here), so it
/// is its own fast path.
inline void duplicate_top(State& s) {
  // Copied straight into the stack (push_back copes with an element of its
  // own vector).
  if (const Value* top = s.peek(0)) s.push(*top);
}

}  // namespace kelvo::commands

#endif  // KELVO_COMMANDS_STACK_H_
