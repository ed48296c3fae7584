// k K i I o O: scale, input base and output base.
#ifndef KELVO_COMMANDS_PARAMETERS_H_
#define KELVO_COMMANDS_PARAMETERS_H_

#include <cstdint>

#include "commands/command.h"

namespace kelvo::commands {

/// The bases `i` takes (digits above F do not exist) and the least base `o`
/// takes.
inline constexpr std::uint32_t kMinBase = 2;
inline constexpr std::uint32_t kMaxInputBase = 16;

/// Whether `i` and `o` take `base`.
inline bool valid_input_base(std::uint32_t base) { return base >= kMinBase && base <= kMaxInputBase; }
inline bool valid_output_base(std::uint32_t base) { return base >= kMinBase; }

Outcome set_scale(State&);
Outcome push_scale(State&);
Outcome set_input_base(State&);
Outcome push_input_base(State&);
Outcome set_output_base(State&);
Outcome push_output_base(State&);

}  // namespace kelvo::commands

#endif  // KELVO_COMMANDS_PARAMETERS_H_
