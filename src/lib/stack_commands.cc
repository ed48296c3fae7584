// c d r z @: commands that work on the main stack without looking into values.
#include <string>
#include <utility>

#include "lib/commands.h"

namespace kelvo::commands {

namespace {

// 1.0.2 packed as 0x01000002: major in the top byte, patch in the lowest.
constexpr std::uint32_t kVersionNumber = 16777218;
constexpr std::string_view kVersionName = "kelvo";

}  // namespace

Result<Outcome> clear_stack(Calculator& calc, OutputWriter&) {
  calc.stack.clear();
  return Outcome{};
}

// Unlike the printing commands, an empty stack is not an error here.
void duplicate_top(Calculator& calc) {
  // Copied straight into the stack (push_back copes with an element of its
  // own vector).
  if (const Value* top = calc.peek(0)) calc.push(*top);
}

Result<Outcome> duplicate(Calculator& calc, OutputWriter&) {
  duplicate_top(calc);
  return Outcome{};
}

Result<Outcome> exchange(Calculator& calc, OutputWriter&) {
  if (calc.depth() < 2) return Error{"stack empty"};
  std::swap(calc.stack[calc.depth() - 1], calc.stack[calc.depth() - 2]);
  return Outcome{};
}

Result<Outcome> stack_depth(Calculator& calc, OutputWriter&) {
  calc.push(Number::from_u32(static_cast<std::uint32_t>(calc.depth())));
  return Outcome{};
}

Result<Outcome> version(Calculator& calc, OutputWriter&) {
  calc.push(Number::from_u32(kVersionNumber));
  calc.push(Value::string(std::string(kVersionName)));
  return Outcome{};
}

}  // namespace kelvo::commands
