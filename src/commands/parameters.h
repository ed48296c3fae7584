// k K i I o O: scale, input base and output base.
#ifndef KELVO_COMMANDS_PARAMETERS_H_
#define KELVO_COMMANDS_PARAMETERS_H_

#include "commands/command.h"

namespace kelvo::commands {

Outcome set_scale(State&);
Outcome push_scale(State&);
Outcome set_input_base(State&);
Outcome push_input_base(State&);
Outcome set_output_base(State&);
Outcome push_output_base(State&);

}  // namespace kelvo::commands

#endif  // KELVO_COMMANDS_PARAMETERS_H_
