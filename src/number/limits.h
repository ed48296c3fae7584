// Size limits. GMP aborts the process when a number outgrows its size field
// or when an allocation fails, and no C++ exception may pass through its C
// code, so every operation that can make a very large number is checked here
// first, from the operands' sizes alone, and refused with the kind of its error.
#ifndef KELVO_NUMBER_LIMITS_H_
#define KELVO_NUMBER_LIMITS_H_

#include <cstdint>
#include <optional>
#include "io/diagnostics.h"
#include "number/number.h"

namespace kelvo::limits {

/// The largest unscaled value any operation may build: 2^31 bits (256 MiB,
/// about 646 million decimal digits).
inline constexpr std::uint64_t kMaxBits = std::uint64_t{1} << 31;
/// The longest number text a printing command may build.
inline constexpr std::uint64_t kMaxTextLength = 700'000'000;
/// The work allowed for following the guesses of a square root, in limb
/// passes (one pass over one 64-bit limb of the widened number); about a
/// second.
inline constexpr std::uint64_t kMaxRootWork = std::uint64_t{1} << 25;
/// The largest shift the model holds.
inline constexpr std::uint64_t kMaxShift = 0xFFFFFFFFu;

/// The operands or the result would need more than kMaxBits.
inline constexpr ErrorKind kTooLarge = ErrorKind::TooLarge;
/// The result's shift, or the shift of an intermediate, would pass 2^32 - 1.
inline constexpr ErrorKind kShiftTooLarge = ErrorKind::ShiftTooLarge;
/// The square root is one of the rare values whose exact result needs the
/// guesses themselves, and those would take too long for a number this long.
inline constexpr ErrorKind kRootTooCostly = ErrorKind::RootTooCostly;

/// Why an operation is refused, or none.
using Refusal = std::optional<ErrorKind>;

/// An upper bound of the bits of n's unscaled value rescaled to shift t >= n.shift.
std::uint64_t rescaled_bits(const Number& n, std::uint64_t t);

Refusal check_add_wide(const Number& a, const Number& b);
/// Two words at one shift always add: only other sums are measured.
inline Refusal check_add(const Number& a, const Number& b) {
  if (a.held_small() && b.held_small() && a.shift() == b.shift()) return std::nullopt;
  return check_add_wide(a, b);
}
Refusal check_multiply(const Number& a, const Number& b);
/// For divide, remainder and divide_with_remainder alike.
Refusal check_divide(const Number& a, const Number& b, std::uint32_t k);
Refusal check_power(const Number& x, const Number& y, std::uint32_t k);
Refusal check_modular_power(const Number& x, const Number& y, const Number& m);
Refusal check_square_root(const Number& n, std::uint32_t k);
/// For the printing commands: the text of n in `base` would not fit.
Refusal check_text(const Number& n, std::uint32_t base);

}  // namespace kelvo::limits

#endif  // KELVO_NUMBER_LIMITS_H_
