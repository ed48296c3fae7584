// p n f P: writing stack values.
#ifndef KELVO_COMMANDS_PRINTING_H_
#define KELVO_COMMANDS_PRINTING_H_

#include <cstdint>
#include <optional>

#include "commands/command.h"

namespace kelvo {

/// Number text exists for output bases 2 to 36 only.
inline constexpr std::uint32_t kMaxTextBase = 36;

/// Why `v` cannot be printed in `base` (a number in a base above 36, or a
/// text too long to build), or none.
std::optional<Diagnostic> print_refusal(const Value& v, std::uint32_t base);

namespace commands {

Outcome print_top(State&);
Outcome print_pop(State&);
Outcome print_stack(State&);
Outcome print_raw(State&);

}  // namespace commands
}  // namespace kelvo

#endif  // KELVO_COMMANDS_PRINTING_H_
