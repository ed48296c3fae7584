#include "number/decimal.h"

#include <gmp.h>

#include <algorithm>
#include <string>
#include <utility>

#include "integer/parallel.h"
#include "number/powers.h"

namespace kelvo {

const mpz_class& DecimalStore::value(bool negative) const {
  if (!binary) {
    mpz_class& v = binary.emplace();
    if (recipe.divisor != 0) {
      // The quotient again, in binary: a power and one division by a word.
      v = power_of_ten(recipe.widen);
      v *= static_cast<long>(recipe.dividend);
      mpz_abs(v.get_mpz_t(), v.get_mpz_t());
      mpz_tdiv_q_ui(v.get_mpz_t(), v.get_mpz_t(), recipe.divisor);
    } else {
      // GMP's conversion is subquadratic, like the conversion back; a huge
      // one is cut into parallel parts.
      integer::set_str(v.get_mpz_t(), digits.c_str(), digits.size(), 10);
    }
  }
  if (!negative) return *binary;
  if (!negated) negated.emplace(-*binary);
  return *negated;
}

Number Number::from_digits(std::string digits, bool negative, std::uint32_t shift,
                           const DecimalRecipe& recipe) {
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return from_word(0, shift);
  if (digits.size() - first <= 18) {
    std::int64_t v = 0;
    for (std::size_t i = first; i < digits.size(); ++i) v = v * 10 + (digits[i] - '0');
    return from_word(negative ? -v : v, shift);
  }
  digits.erase(0, first);
  auto* store = new DecimalStore();
  store->digits = std::move(digits);
  store->recipe = recipe;
  Number n;
  n.payload_.decimal = store;
  n.form_ = Form::kDecimal;
  n.negative_ = negative;
  n.shift_ = shift;
  return n;
}

Number Number::from_digits(std::string digits, bool negative, std::uint32_t shift) {
  return from_digits(std::move(digits), negative, shift, DecimalRecipe());
}

// Long division in base ten, 18 digits at a time: with the remainder r < B
// and the next chunk c of digits, r 10^18 + c < 2^64 10^18 < 2^124, and its
// quotient by B is below 10^18, the chunk's 18 digits of the quotient. The
// digits of A = |a| 10^wa are the word's followed by zeros, and the
// quotient's come out as digits: no conversion between binary and decimal
// is made at all, where GMP would need one for the dividend's power of ten
// and one for the printed result.
std::optional<Number> divide_decimal(const Number& a, std::uint64_t divisor, bool negative_divisor,
                                     std::uint32_t k, std::uint64_t widen_a) {
  constexpr std::uint64_t kMinDigits = 60;  // below, GMP's own path is as quick
  if (widen_a + 19 < kMinDigits) return std::nullopt;
  const std::int64_t word = a.word();
  const std::string h = std::to_string(word < 0 ? 0 - static_cast<std::uint64_t>(word)
                                                : static_cast<std::uint64_t>(word));
  const std::uint64_t length = h.size() + widen_a;
  if (length < kMinDigits) return std::nullopt;
  std::string out(length, '0');
  unsigned __int128 rest = 0;
  constexpr std::uint64_t kChunk = 18;
  std::uint64_t start = 0;
  std::uint64_t size = length % kChunk == 0 ? kChunk : length % kChunk;
  for (; start < length; start += size, size = kChunk) {
    std::uint64_t chunk = 0;
    if (start < h.size()) {
      const std::uint64_t stop = std::min<std::uint64_t>(start + size, h.size());
      // h is std::to_string of a magnitude: decimal digits only.
      for (std::uint64_t i = start; i < stop; ++i)
        chunk = chunk * 10 + static_cast<std::uint64_t>(h[i] - '0');
      for (std::uint64_t i = stop; i < start + size; ++i) chunk *= 10;
    } else if (rest == 0) {
      break;  // zeros divided with no remainder: zeros, as out holds already
    }
    const unsigned __int128 value = rest * static_cast<std::uint64_t>(kWordTens[size]) + chunk;
    auto q = static_cast<std::uint64_t>(value / divisor);
    rest = value % divisor;
    for (std::uint64_t i = start + size; q != 0; q /= 10)
      out[--i] = static_cast<char>('0' + q % 10);
  }
  const bool negative = a.is_negative() != negative_divisor;
  return Number::from_digits(std::move(out), negative, k, DecimalRecipe{word, widen_a, divisor});
}

}  // namespace kelvo
