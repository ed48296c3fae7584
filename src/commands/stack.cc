/*
 * Stack commands that return an Outcome; exchange alone can fail, and it checks depth before
 * touching anything.
 */
#include "commands/stack.h"

#include <string>
#include <utility>

#include "io/version.h"

namespace kelvo::commands {

Outcome clear_stack(State& s) {
  s.clear_stack();
  return {};
}

Outcome duplicate(State& s) {
  duplicate_top(s);
  return {};
}

Outcome exchange(State& s) {
  if (s.depth() < 2) return fail(s, ErrorKind::StackEmpty);
  std::swap(s.stack[s.depth() - 1], s.stack[s.depth() - 2]);
  return {};
}

Outcome stack_depth(State& s) {
  // The depth is read before the push, so three values yield 3 and leave four.
  s.push(Number::from_u32(static_cast<std::uint32_t>(s.depth())));
  return {};
}

Outcome version(State& s) {
  s.push(Number::from_u32(kVersionNumber));
  // Pushed last, so the name lies above the number.
  s.push(Value::string("kelvo"));
  return {};
}

}  // namespace kelvo::commands
