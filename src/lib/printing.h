// Writing one value to the output channel.
#ifndef KELVO_LIB_PRINTING_H_
#define KELVO_LIB_PRINTING_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "lib/output_writer.h"
#include "lib/value.h"

namespace kelvo {

/// Number text exists for output bases 2 to 36 only.
inline constexpr std::uint32_t kMaxTextBase = 36;

/// Why `v` cannot be printed in `base` (a number in a base above 36, or a
/// text too long to build), or none.
std::optional<std::string_view> print_refusal(const Value& v, std::uint32_t base);

/// Writes a string as its bytes, a number as its text in `base`, in one write
/// and with nothing after it. The caller has checked print_refusal.
void print_value(const Value& v, std::uint32_t base, OutputWriter& out);

}  // namespace kelvo

#endif  // KELVO_LIB_PRINTING_H_
