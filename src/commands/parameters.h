// k K i I o O: scale, input base and output base.
#ifndef KELVO_COMMANDS_PARAMETERS_H_
#define KELVO_COMMANDS_PARAMETERS_H_

#include <cstdint>

#include "commands/command.h"

namespace kelvo::commands {

/// The largest base `i` takes: digits above F do not exist.
inline constexpr std::uint32_t kMaxInputBase = 16;

/// Whether `i` and `o` take `base` (below 2 a base has no digits).
inline bool valid_input_base(std::uint32_t base) { return base >= 2 && base <= kMaxInputBase; }
inline bool valid_output_base(std::uint32_t base) { return base >= 2; }

Outcome set_scale(State&);
Outcome push_scale(State&);
Outcome set_input_base(State&);
Outcome push_input_base(State&);
Outcome set_output_base(State&);
Outcome push_output_base(State&);

}  // namespace kelvo::commands

#endif  // KELVO_COMMANDS_PARAMETERS_H_
