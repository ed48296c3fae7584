// Every command function, by group. The dispatch table in dispatch.cc is the
// one place that maps characters to them.
#ifndef KELVO_LIB_COMMANDS_H_
#define KELVO_LIB_COMMANDS_H_

#include "lib/calculator.h"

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

}  // namespace kelvo::commands

#endif  // KELVO_LIB_COMMANDS_H_
