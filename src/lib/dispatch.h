// The command tables: what each character does once number entry has let it
// through, and what each two-character command does with its register name.
#ifndef KELVO_LIB_DISPATCH_H_
#define KELVO_LIB_DISPATCH_H_

#include <array>
#include <string>

#include "lib/calculator.h"

namespace kelvo {

using Command = Result<Outcome> (*)(Calculator&, OutputWriter&);
using RegisterCommand = Result<Outcome> (*)(Calculator&, OutputWriter&, char32_t name);

/// Commands for codes 0 to 127; nullptr means unimplemented.
const std::array<Command, 128>& command_table();

/// Commands that take a register name, indexed by the pending character.
const std::array<RegisterCommand, 128>& register_command_table();

/// "'a' (0141) unimplemented" for a character with no command.
std::string unimplemented_message(char32_t c);

}  // namespace kelvo

#endif  // KELVO_LIB_DISPATCH_H_
