// The decimal form of a Number: the digits it was typed or computed with.
//
// A big value printed in base ten is mostly its conversion to decimal; a
// value that was typed in base ten or came from a long division keeps its
// digits, so printing it converts nothing, and only arithmetic on it
// converts it to binary, once for every copy.
#ifndef KELVO_NUMBER_DECIMAL_H_
#define KELVO_NUMBER_DECIMAL_H_

#include <gmpxx.h>

#include <cstdint>
#include <optional>
#include <string>

#include "number/number.h"
#include "number/store.h"

namespace kelvo {

/// How the digits were made, when that gives their binary value far quicker
/// than converting them: with divisor not zero, they are the quotient
/// trunc(|dividend| 10^widen / divisor), a power and one division by a word.
struct DecimalRecipe {
  std::int64_t dividend = 0;
  std::uint64_t widen = 0;
  std::uint64_t divisor = 0;
};

/// The magnitude's digits: no leading zero, at least one non-zero digit,
/// more than fit a word. The sign is the Number's.
struct DecimalStore : NumberStore {
  std::string digits;
  DecimalRecipe recipe;
  /// The value in binary, made on first use and shared by every copy: the
  /// magnitude, and its negation once a negative copy asks.
  mutable std::optional<mpz_class> binary;
  mutable std::optional<mpz_class> negated;

  const mpz_class& value(bool negative) const;
};

/// divide() by long division in base ten, for a dividend held in a word
/// (only then is the quotient's binary value, should it be needed, a power
/// and a division by a word, never a conversion of its digits) and a
/// divisor's magnitude widened into a word; none when the quotient is too
/// short to pay.
std::optional<Number> divide_decimal(const Number& a, std::uint64_t divisor, bool negative_divisor,
                                     std::uint32_t k, std::uint64_t widen_a);

}  // namespace kelvo

#endif  // KELVO_NUMBER_DECIMAL_H_
