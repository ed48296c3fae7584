/*
 * Builds two tables at compile time, indexed by character code, that map each command character to
 * its function, and hands them out by reference. A command that takes a register name has to be
 * entered in make_register_commands and in is_register_command and left out of make_commands, or
 * the build stops at the static_assert.
 */
#include "commands/table.h"

#include "commands/arithmetic.h"
#include "commands/macros.h"
#include "commands/parameters.h"
#include "commands/printing.h"
#include "commands/register_commands.h"
#include "commands/stack.h"

namespace kelvo {

namespace {

using namespace commands;  // NOLINT: the table reads better unqualified

// The tables read as tables: one group of related commands per line.
// clang-format off
constexpr std::array<Command, 128> make_commands() {
  std::array<Command, 128> t{};  // nullptr: unimplemented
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
  // The conditionals name a register too. Their forms after `!` need no entries, as the negation
  // arrives as an argument.
  t['<'] = if_less;  t['>'] = if_greater;  t['='] = if_equal;
  return t;
}
// clang-format on

constexpr std::array<Command, 128> kCommands = make_commands();
constexpr std::array<RegisterCommand, 128> kRegisterCommands = make_register_commands();

constexpr bool register_commands_agree() {
  for (char32_t c = 0; c < 128; ++c) {
    if ((kRegisterCommands[c] != nullptr) != is_register_command(c)) return false;
    // A plain entry for `s`, say, would fail here at code 115, where the register table already
    // has store.
    if (kRegisterCommands[c] != nullptr && kCommands[c] != nullptr) return false;
  }
  return true;
}
static_assert(register_commands_agree(), "a register command is in one table only");

}  // namespace

// Indexing a std::array with [] checks no range, so a caller must keep the code below 128.
const std::array<Command, 128>& command_table() { return kCommands; }
const std::array<RegisterCommand, 128>& register_command_table() { return kRegisterCommands; }

}  // namespace kelvo
