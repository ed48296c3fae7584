// Evaluating one input: bytes to UTF-8 characters to the calculator.
#ifndef KELVO_MAIN_INPUT_SOURCE_H_
#define KELVO_MAIN_INPUT_SOURCE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/interpreter.h"
#include "main/byte_reader.h"
#include "main/command_line.h"

namespace kelvo {

/// Evaluates one input to its end and returns how it ended: Continue, or the
/// Quit / QuitLevels that reached the top level, or Quit with `failed` after
/// a failure of the input itself (already reported), an input that cannot be
/// opened included. Standard input on the line editor goes on after a Ctrl-C
/// with the next line typed.
InputEnd run_input(Interpreter& interpreter, const InputSource& source,
                   StandardInput& standard_input);

}  // namespace kelvo

#endif  // KELVO_MAIN_INPUT_SOURCE_H_
