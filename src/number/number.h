// Number: a decimal fixed-point number of unlimited size, unscaled value times
// ten to the minus shift. The shift is never normalised.
#ifndef KELVO_NUMBER_NUMBER_H_
#define KELVO_NUMBER_NUMBER_H_

#include <gmpxx.h>

#include <cstdint>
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

  /// The number's text in `base` (2 to 36): upper case, no leading zero before
  /// the point, every fraction digit that the shift holds.
  std::string to_text(std::uint32_t base) const;

 private:
  std::uint32_t shift_ = 0;
  mpz_class unscaled_;
};

}  // namespace kelvo

#endif  // KELVO_NUMBER_NUMBER_H_
