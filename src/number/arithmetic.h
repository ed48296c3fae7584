// Division, remainders, powers and square roots of Numbers: each computes
// exactly the specified value and shift; none checks sizes, callers ask the
// limits in number/limits.h first. Sums and products are Number's own.
#ifndef KELVO_NUMBER_ARITHMETIC_H_
#define KELVO_NUMBER_ARITHMETIC_H_

#include <cstdint>
#include <optional>
#include <utility>

#include "number/number.h"

namespace kelvo {

/// a / b truncated toward zero to k fraction digits; b must not be zero.
Number divide(const Number& a, const Number& b, std::uint32_t k);
/// a - q * b for the quotient q of divide, shift max(a.shift, b.shift) + k.
Number remainder(const Number& a, const Number& b, std::uint32_t k);
std::pair<Number, Number> divide_with_remainder(const Number& a, const Number& b, std::uint32_t k);
/// x to the integer part of y; a negative exponent divides 1 by the power
/// at scale k. x must not be zero when the exponent is negative.
Number power(const Number& x, const Number& y, std::uint32_t k);
/// The square-and-multiply remainder loop; m must not be zero and y must
/// not be negative.
Number modular_power(const Number& x, const Number& y, const Number& m);
/// The last guess of the Newton iteration at shift max(n.shift, k);
/// n must not be negative.
Number square_root(const Number& n, std::uint32_t k);
/// square_root, or none when the rare values whose result depends on the
/// path of the guesses would take more than about `max_work` limb passes.
std::optional<Number> square_root_within(const Number& n, std::uint32_t k, std::uint64_t max_work);

}  // namespace kelvo

#endif  // KELVO_NUMBER_ARITHMETIC_H_
