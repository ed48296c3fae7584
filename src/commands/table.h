// The command tables: what each character does once the scanner has let it
// through, and what each two-character command does with its register name.
#ifndef KELVO_COMMANDS_TABLE_H_
#define KELVO_COMMANDS_TABLE_H_

#include <array>

#include "commands/command.h"

namespace kelvo {

/// Commands for codes 0 to 127; nullptr means unimplemented. The scanner's
/// own characters (blanks, `[`, `!`, `.`, `_`, `#` and the digits) are not
/// here: they never reach the table.
const std::array<Command, 128>& command_table();

/// Commands that take a register name, indexed by their character.
const std::array<RegisterCommand, 128>& register_command_table();

/// The commands of one character that have a fast path, in one list: each
/// entry is the name of its token, its character and its fast path (a
/// `bool(State&)` in commands/arithmetic.h that returns false to decline,
/// sending the command to command_table()). The engine expands the list into
/// its token kinds, its tokenizer and both switches of its loop, so adding a
/// command here is the whole change, and the code compiled is the same as
/// four hand-written lists.
#define KELVO_FAST_COMMANDS(X)                       \
  X(Add, '+', ::kelvo::commands::add_fast)           \
  X(Subtract, '-', ::kelvo::commands::subtract_fast) \
  X(Multiply, '*', ::kelvo::commands::multiply_fast) \
  X(Divide, '/', ::kelvo::commands::divide_fast)

/// The commands whose next character names a register: exactly those of
/// register_command_table() (a test at compile time holds them equal).
constexpr bool is_register_command(char32_t c) {
  switch (c) {
  case ':':
  case ';':
  case '<':
  case '=':
  case '>':
  case 'L':
  case 'S':
  case 'l':
  case 's': return true;
  default: return false;
  }
}

}  // namespace kelvo

#endif  // KELVO_COMMANDS_TABLE_H_
