#include "lib/dispatch.h"

#include "lib/char_quote.h"
#include "lib/commands.h"

namespace kelvo {

namespace commands {

Result<Outcome> separator(Calculator&, OutputWriter&) { return Outcome{}; }

Result<Outcome> start_string(Calculator& calc, OutputWriter&) {
  calc.bracket_depth = 1;
  return Outcome{};
}

Result<Outcome> bang(Calculator& calc, OutputWriter&) {
  calc.pending = '!';
  calc.negate_next = true;
  return Outcome{};
}

// A point that reaches dispatch follows a number that already had one: it
// starts the next number.
Result<Outcome> start_fraction(Calculator& calc, OutputWriter&) {
  calc.entry.add_point();
  return Outcome{};
}

// The sign belongs to the next number; one being typed was finished already.
Result<Outcome> minus_sign(Calculator& calc, OutputWriter&) {
  calc.entry.set_negative();
  return Outcome{};
}

}  // namespace commands

namespace {

using namespace commands;  // NOLINT: the table reads better unqualified

// The tables read as tables: one group of related commands per line.
// clang-format off
constexpr std::array<Command, 128> make_commands() {
  std::array<Command, 128> t{};  // nullptr: unimplemented
  t['\t'] = separator;  t['\n'] = separator;
  t['\r'] = separator;  t[' '] = separator;
  t['['] = start_string;
  t['!'] = bang;
  t['.'] = start_fraction;  t['_'] = minus_sign;
  // printing
  t['p'] = print_top;  t['n'] = print_pop;  t['f'] = print_stack;  t['P'] = print_raw;
  // arithmetic and parameters
  t['+'] = add;  t['-'] = subtract;  t['*'] = multiply;  t['/'] = divide;  t['%'] = remainder;
  t['~'] = divide_with_remainder;  t['^'] = power;  t['|'] = modular_power;  t['v'] = square_root;
  t['k'] = set_scale;  t['K'] = push_scale;  t['i'] = set_input_base;  t['I'] = push_input_base;
  t['o'] = set_output_base;  t['O'] = push_output_base;
  // stack, macros and quitting
  t['c'] = clear_stack;  t['d'] = duplicate;  t['r'] = exchange;  t['z'] = stack_depth;  t['@'] = version;
  t['x'] = execute;  t['?'] = read_and_run;  t['q'] = quit;  t['Q'] = quit_levels;
  return t;
}

constexpr std::array<RegisterCommand, 128> make_register_commands() {
  std::array<RegisterCommand, 128> t{};
  t['s'] = store;  t['S'] = push_register;  t['l'] = load;  t['L'] = pop_register;
  t[':'] = store_element;  t[';'] = load_element;
  t['<'] = if_less;  t['>'] = if_greater;  t['='] = if_equal;
  return t;
}
// clang-format on

constexpr std::array<Command, 128> kCommands = make_commands();
constexpr std::array<RegisterCommand, 128> kRegisterCommands = make_register_commands();

}  // namespace

const std::array<Command, 128>& command_table() { return kCommands; }
const std::array<RegisterCommand, 128>& register_command_table() { return kRegisterCommands; }

std::string unimplemented_message(char32_t c) {
  std::string s = quote_char(c);
  s += " (0";
  char digits[12];
  int n = 0;
  std::uint32_t v = c;
  do {
    digits[n++] = static_cast<char>('0' + (v & 7));
    v >>= 3;
  } while (v != 0);
  while (n > 0) s += digits[--n];
  s += ") unimplemented";
  return s;
}

}  // namespace kelvo
