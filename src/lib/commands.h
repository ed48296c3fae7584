// Every command function, by group. The dispatch table in dispatch.cc is the
// one place that maps characters to them.
#ifndef KELVO_LIB_COMMANDS_H_
#define KELVO_LIB_COMMANDS_H_

#include "lib/calculator.h"
#include "number/limits.h"

namespace kelvo::commands {

// Scanner-level commands (dispatch.cc).
Result<Outcome> separator(Calculator&, OutputWriter&);
Result<Outcome> start_string(Calculator&, OutputWriter&);
Result<Outcome> bang(Calculator&, OutputWriter&);
Result<Outcome> start_fraction(Calculator&, OutputWriter&);
Result<Outcome> minus_sign(Calculator&, OutputWriter&);

// Printing (printing.cc).
Result<Outcome> print_top(Calculator&, OutputWriter&);
Result<Outcome> print_pop(Calculator&, OutputWriter&);
Result<Outcome> print_stack(Calculator&, OutputWriter&);
Result<Outcome> print_raw(Calculator&, OutputWriter&);

// Arithmetic (arithmetic.cc) and parameters (parameters.cc).
Result<Outcome> add(Calculator&, OutputWriter&);
Result<Outcome> subtract(Calculator&, OutputWriter&);
Result<Outcome> multiply(Calculator&, OutputWriter&);
Result<Outcome> divide(Calculator&, OutputWriter&);
Result<Outcome> remainder(Calculator&, OutputWriter&);
Result<Outcome> divide_with_remainder(Calculator&, OutputWriter&);
Result<Outcome> power(Calculator&, OutputWriter&);
Result<Outcome> modular_power(Calculator&, OutputWriter&);
Result<Outcome> square_root(Calculator&, OutputWriter&);
Result<Outcome> set_scale(Calculator&, OutputWriter&);
Result<Outcome> push_scale(Calculator&, OutputWriter&);
Result<Outcome> set_input_base(Calculator&, OutputWriter&);
Result<Outcome> push_input_base(Calculator&, OutputWriter&);
Result<Outcome> set_output_base(Calculator&, OutputWriter&);
Result<Outcome> push_output_base(Calculator&, OutputWriter&);

// Stack commands (stack_commands.cc).
Result<Outcome> clear_stack(Calculator&, OutputWriter&);
Result<Outcome> duplicate(Calculator&, OutputWriter&);
Result<Outcome> exchange(Calculator&, OutputWriter&);
Result<Outcome> stack_depth(Calculator&, OutputWriter&);
Result<Outcome> version(Calculator&, OutputWriter&);

// Registers and arrays (register_commands.cc); `name` is the register-name
// character, any code point (above 255 is refused).
Result<Outcome> store(Calculator&, OutputWriter&, char32_t name);
Result<Outcome> push_register(Calculator&, OutputWriter&, char32_t name);
Result<Outcome> load(Calculator&, OutputWriter&, char32_t name);
Result<Outcome> pop_register(Calculator&, OutputWriter&, char32_t name);
Result<Outcome> store_element(Calculator&, OutputWriter&, char32_t name);
Result<Outcome> load_element(Calculator&, OutputWriter&, char32_t name);
/// What a conditional runs: RunMacro with the string in register `name`,
/// Continue when it holds a number, or the invalid or empty register error.
Result<Outcome> macro_lookup(const Calculator&, char32_t name);
/// The value of the top level of register `name`, or null when it has none.
const Value* register_value(const Calculator&, unsigned char name);

// Macros, conditionals and quitting (macros.cc).
Result<Outcome> execute(Calculator&, OutputWriter&);
Result<Outcome> read_and_run(Calculator&, OutputWriter&);
Result<Outcome> quit(Calculator&, OutputWriter&);
Result<Outcome> quit_levels(Calculator&, OutputWriter&);
Result<Outcome> if_less(Calculator&, OutputWriter&, char32_t name);
Result<Outcome> if_greater(Calculator&, OutputWriter&, char32_t name);
Result<Outcome> if_equal(Calculator&, OutputWriter&, char32_t name);

// Direct paths for the macro runner's hot tokens. Each does what its
// command would do when that cannot go wrong and returns true; otherwise it
// changes nothing and returns false, and the command itself then runs and
// reports the error. They never touch the scanner state.
bool try_add(Calculator&);
bool try_subtract(Calculator&);
bool try_multiply(Calculator&);
bool try_divide(Calculator&);
void duplicate_top(Calculator&);  // `d` cannot fail
// The same with the top operand `b` not yet on the stack: what pushing it and
// then running + - or * would do, with the value below it already on top.
// False pushes nothing and changes nothing. Inline: the byte-stream loop
// calls them for every number typed before its command.
template <limits::Refusal (*kCheck)(const Number&, const Number&),
          void (*kApply)(Number&, const Number&)>
bool try_with_operand(Calculator& calc, const Number& b) {
  if (calc.stack.empty()) return false;
  Value& top = calc.stack.back();
  if (!top.is_number() || kCheck(top.number(), b)) return false;
  kApply(top.number(), b);
  return true;
}
inline bool try_add_operand(Calculator& calc, const Number& b) {
  return try_with_operand<limits::check_add, Number::add_to>(calc, b);
}
inline bool try_subtract_operand(Calculator& calc, const Number& b) {
  return try_with_operand<limits::check_add, Number::subtract_from>(calc, b);
}
inline bool try_multiply_operand(Calculator& calc, const Number& b) {
  return try_with_operand<limits::check_multiply, Number::multiply_by>(calc, b);
}
/// The one of the three for the command character `+`, `-` or `*`.
inline bool try_join_operand(Calculator& calc, char command, const Number& b) {
  switch (command) {
  case '+': return try_add_operand(calc, b);
  case '-': return try_subtract_operand(calc, b);
  default: return try_multiply_operand(calc, b);
  }
}
bool try_load(Calculator&, unsigned char name);
bool try_store(Calculator&, unsigned char name);

/// A conditional done directly: `run` names the text to run (a string in its
/// register, which nothing changes before the caller has used it) or is null
/// when there is nothing to run.
struct Branch {
  bool done = false;
  const SharedText* run = nullptr;
};
Branch try_if_less(Calculator&, unsigned char name);
Branch try_if_greater(Calculator&, unsigned char name);
Branch try_if_equal(Calculator&, unsigned char name);
/// What pushing `value` (the top of the stack for `d`, a register's value
/// for `l`; null when there is none), pushing `operand`, then the comparison
/// `comparison` (`<`, `>` or `=`) into `name` would do; the two pushed values
/// go again, so the stack is left as it was.
Branch try_if_operand(Calculator&, const Value* value, const Number& operand, char comparison,
                      unsigned char name);

}  // namespace kelvo::commands

#endif  // KELVO_LIB_COMMANDS_H_
