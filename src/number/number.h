// Number: a decimal fixed-point number of unlimited size, unscaled value times
// ten to the minus shift. The shift is never normalised.
#ifndef KELVO_NUMBER_NUMBER_H_
#define KELVO_NUMBER_NUMBER_H_

#include <gmpxx.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace kelvo {

class Number {
 public:
  Number() = default;  // zero, shift 0
  Number(mpz_class unscaled, std::uint32_t shift)
      : shift_(shift), unscaled_(std::move(unscaled)) {}

  static Number from_u32(std::uint32_t v) { return Number(mpz_class(v), 0); }

  std::uint32_t shift() const { return shift_; }
  const mpz_class& unscaled() const { return unscaled_; }

  /// -1, 0 or 1.
  int sign() const { return sgn(unscaled_); }
  bool is_zero() const { return sign() == 0; }
  bool is_negative() const { return sign() < 0; }
  /// No non-zero digit after the point (3.00 is whole).
  bool is_whole() const;

  /// The same value with shift t, truncated toward zero when t is smaller.
  Number rescale(std::uint32_t t) const;
  Number negate() const { return Number(-unscaled_, shift_); }

  /// -1, 0 or 1 by value, whatever the shifts.
  static int compare(const Number& a, const Number& b);
  static bool equals(const Number& a, const Number& b) { return compare(a, b) == 0; }
  /// A hash that agrees with equals: equal values hash alike at any shift.
  std::size_t hash() const;

  /// The integer part (truncated toward zero) when it fits, else none.
  std::optional<std::uint32_t> to_u32() const;
  std::optional<std::int32_t> to_i32() const;
  /// The value when it is a whole number from 0 to 2^64 - 1, else none.
  std::optional<std::uint64_t> to_index() const;

  /// The number's text in `base` (2 to 36): upper case, no leading zero before
  /// the point, every fraction digit that the shift holds.
  std::string to_text(std::uint32_t base) const;

 private:
  std::uint32_t shift_ = 0;
  mpz_class unscaled_;
};

}  // namespace kelvo

#endif  // KELVO_NUMBER_NUMBER_H_
