// The arithmetic operations of Number, each on whole unscaled values.
#include <gmp.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "integer/parallel.h"
#include "number/limits.h"
#include "number/number.h"
#include "number/powers.h"

namespace kelvo {

namespace {

std::uint64_t bits_of(const mpz_class& v) {
  return sgn(v) == 0 ? 0 : mpz_sizeinbase(v.get_mpz_t(), 2);
}

// Two machine-word operands brought to their common shift, when neither
// overflows: x and y are then the unscaled values at shift max(sa, sb).
bool align_small(std::int64_t& x, std::uint32_t sa, std::int64_t& y, std::uint32_t sb) {
  if (sa == sb) return true;
  std::int64_t& lower = sa < sb ? x : y;
  const std::uint32_t d = sa < sb ? sb - sa : sa - sb;
  if (lower == 0) return true;
  return d <= 18 && !__builtin_mul_overflow(lower, kWordTens[d], &lower);
}

}  // namespace

// The sum (or difference) of two machine-word operands at their common
// shift, when nothing overflows a word.
template <bool kSubtract>
bool Number::small_sum(const Number& a, const Number& b, std::int64_t& out) {
  if (!a.small_ || !b.small_) return false;
  std::int64_t x = a.small_value_;
  std::int64_t y = b.small_value_;
  if (!align_small(x, a.shift_, y, b.shift_)) return false;
  const bool overflow =
      kSubtract ? __builtin_sub_overflow(x, y, &out) : __builtin_add_overflow(x, y, &out);
  return !overflow && fits_small(out);
}

Number Number::add(const Number& a, const Number& b) {
  if (std::int64_t sum; small_sum<false>(a, b, sum)) {
    return from_small(sum, std::max(a.shift_, b.shift_));
  }
  if (a.shift_ == b.shift_) return Number(a.unscaled() + b.unscaled(), a.shift_);
  if (a.shift_ < b.shift_) return Number(a.rescale(b.shift_).unscaled() + b.unscaled(), b.shift_);
  return Number(a.unscaled() + b.rescale(a.shift_).unscaled(), a.shift_);
}

template <bool kSubtract>
void Number::add_in_place(Number& a, const Number& b) {
  if (std::int64_t sum; small_sum<kSubtract>(a, b, sum)) {
    a.set_small(sum);
    a.shift_ = std::max(a.shift_, b.shift_);
    return;
  }
  if (a.shift_ != b.shift_) {
    a = kSubtract ? subtract(a, b) : add(a, b);
    return;
  }
  mpz_class& m = a.big_for_write();
  if constexpr (kSubtract) {
    mpz_sub(m.get_mpz_t(), m.get_mpz_t(), b.unscaled().get_mpz_t());
  } else {
    mpz_add(m.get_mpz_t(), m.get_mpz_t(), b.unscaled().get_mpz_t());
  }
  a.settle();
}

void Number::add_to_wide(Number& a, const Number& b) { add_in_place<false>(a, b); }

void Number::subtract_from_wide(Number& a, const Number& b) { add_in_place<true>(a, b); }

Number Number::multiply(const Number& a, const Number& b) {
  if (a.small_ && b.small_) {
    std::int64_t product;
    if (!__builtin_mul_overflow(a.small_value_, b.small_value_, &product) && fits_small(product)) {
      return from_small(product, a.shift_ + b.shift_);
    }
  }
  mpz_class product;
  integer::multiply(product.get_mpz_t(), a.unscaled().get_mpz_t(), b.unscaled().get_mpz_t());
  return Number(std::move(product), a.shift_ + b.shift_);
}

void Number::multiply_by(Number& a, const Number& b) {
  const std::uint32_t shift = a.shift_ + b.shift_;
  if (a.small_ && b.small_) {
    std::int64_t product;
    if (!__builtin_mul_overflow(a.small_value_, b.small_value_, &product) && fits_small(product)) {
      a.set_small(product);
      a.shift_ = shift;
      return;
    }
  }
  if (&a == &b) {
    a = multiply(a, b);
    return;
  }
  // GMP lets the product be one of its operands.
  mpz_class& m = a.big_for_write();
  integer::multiply(m.get_mpz_t(), m.get_mpz_t(), b.unscaled().get_mpz_t());
  a.shift_ = shift;
  a.settle();
}

std::pair<Number, Number> Number::divide_with_remainder(const Number& a, const Number& b,
                                                        std::uint32_t k) {
  // A = a's unscaled value at shift m + k, B = b's at shift m. A common
  // factor 10^c of the two widenings does not change the quotient
  // (floor(A'10^c / B'10^c) = floor(A'/B')) and multiplies the remainder by
  // 10^c, so it is left out of the division and put back afterwards.
  const std::uint32_t m = std::max(a.shift_, b.shift_);
  const std::uint64_t widen_a = std::uint64_t{m} + k - a.shift_;
  const std::uint64_t widen_b = m - b.shift_;
  const std::uint64_t common = std::min(widen_a, widen_b);
  mpz_class dividend = a.unscaled();
  if (widen_a > common && !a.is_zero()) dividend *= power_of_ten(widen_a - common);
  mpz_class divisor = b.unscaled();
  if (widen_b > common) divisor *= power_of_ten(widen_b - common);
  mpz_class q, r;
  // Truncating division: the quotient is negative when exactly one operand
  // is, the remainder has the dividend's sign; zero has no sign.
  integer::tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), dividend.get_mpz_t(), divisor.get_mpz_t());
  if (common > 0 && sgn(r) != 0) r *= power_of_ten(common);
  return {Number(std::move(q), k), Number(std::move(r), m + k)};
}

Number Number::divide(const Number& a, const Number& b, std::uint32_t k) {
  // The quotient of divide_with_remainder alone: the remainder, and its
  // widening by the common power of ten, would be thrown away.
  const std::uint32_t m = std::max(a.shift_, b.shift_);
  const std::uint64_t widen_a = std::uint64_t{m} + k - a.shift_;
  const std::uint64_t widen_b = m - b.shift_;
  const std::uint64_t common = std::min(widen_a, widen_b);
  mpz_class q;
  if (a.is_zero()) return Number(std::move(q), k);
  // A divisor that fits a word after its widening, as in a loop dividing by
  // its counter, is divided by as a word, with no GMP form of it.
  std::uint64_t d = 0;
  const bool word_divisor =
      b.small_ && widen_b - common <= 18 &&
      !__builtin_mul_overflow(magnitude_of(b.small_value_), kWordTens[widen_b - common], &d);
  if (word_divisor && a.small_) {
    if (auto decimal = divide_decimal(a, d, b.is_negative(), k, widen_a - common)) {
      return std::move(*decimal);
    }
  }
  mpz_class widened_a, widened_b;
  const mpz_class* dividend = &a.unscaled();
  if (widen_a > common) {
    widened_a = a.unscaled() * power_of_ten(widen_a - common);
    dividend = &widened_a;
  }
  if (word_divisor) {
    // trunc(A / -d) = -trunc(A / d).
    mpz_tdiv_q_ui(q.get_mpz_t(), dividend->get_mpz_t(), d);
    if (b.small_value_ < 0) mpz_neg(q.get_mpz_t(), q.get_mpz_t());
    return Number(std::move(q), k);
  }
  const mpz_class* divisor = &b.unscaled();
  if (widen_b > common) {
    widened_b = b.unscaled() * power_of_ten(widen_b - common);
    divisor = &widened_b;
  }
  integer::tdiv_qr(q.get_mpz_t(), nullptr, dividend->get_mpz_t(), divisor->get_mpz_t());
  return Number(std::move(q), k);
}

// Long division in base ten, 18 digits at a time: with the remainder r < B
// and the next chunk c of digits, r 10^18 + c < 2^64 10^18 < 2^124, and its
// quotient by B is below 10^18, the chunk's 18 digits of the quotient. The
// digits of A = |a| 10^wa are the word's followed by zeros, and the
// quotient's come out as digits: no conversion between binary and decimal
// is made at all, where GMP would need one for the dividend's power of ten
// and one for the printed result.
std::optional<Number> Number::divide_decimal(const Number& a, std::uint64_t divisor,
                                             bool negative_divisor, std::uint32_t k,
                                             std::uint64_t widen_a) {
  constexpr std::uint64_t kMinDigits = 60;  // below, GMP's own path is as quick
  if (widen_a + 19 < kMinDigits) return std::nullopt;
  const std::string h = std::to_string(magnitude_of(a.small_value_));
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
  Decimal recipe;
  recipe.dividend = a.small_value_;
  recipe.widen = widen_a;
  recipe.divisor = divisor;
  return from_digits(std::move(out), negative, k, recipe);
}

Number Number::remainder(const Number& a, const Number& b, std::uint32_t k) {
  return divide_with_remainder(a, b, k).second;
}

Number Number::power(const Number& x, const Number& y, std::uint32_t k) {
  if (y.is_zero()) return from_u32(1);
  const mpz_class e = abs(y.rescale(0).unscaled());
  if (sgn(e) == 0) return from_u32(1);
  // Square-and-multiply forms exactly x^e with shift x.shift * e; GMP's exact
  // power gives the same unscaled value directly.
  Number acc;
  if (mpz_fits_ulong_p(e.get_mpz_t())) {
    const unsigned long n = mpz_get_ui(e.get_mpz_t());
    mpz_class p;
    integer::pow_ui(p.get_mpz_t(), x.unscaled().get_mpz_t(), n);
    acc = Number(std::move(p), static_cast<std::uint32_t>(std::uint64_t{x.shift_} * n));
  } else {
    // Only a unit or zero (at shift 0) survives the size checks with such an
    // exponent: 0, 1 or -1 to the power e.
    const bool odd = mpz_odd_p(e.get_mpz_t()) != 0;
    mpz_class u = abs(x.unscaled());
    if (x.is_negative() && odd) u = -u;
    acc = Number(std::move(u), 0);
  }
  if (!y.is_negative()) return acc;
  return divide(from_u32(1), acc, k);
}

Number Number::modular_power(const Number& x, const Number& y, const Number& m) {
  if (equals(m, from_u32(1))) return Number();
  const Number e_number = y.rescale(0);
  const mpz_class& e = e_number.unscaled();
  if (sgn(e) == 0) return from_u32(1);
  if (x.shift_ == 0 && m.shift_ == 0) {
    // Integers: every remainder of the loop has a magnitude of the product of
    // magnitudes reduced mod |m|, so the magnitude is |x|^e mod |m|. The sign:
    // b starts with x's sign, and is squared (made non-negative) before any
    // later use; r takes b's sign only at the first bit, so the result is
    // negative exactly when x is negative and e is odd (and it is not zero).
    mpz_class r;
    const mpz_class base = abs(x.unscaled());
    const mpz_class modulus = abs(m.unscaled());
    mpz_powm(r.get_mpz_t(), base.get_mpz_t(), e.get_mpz_t(), modulus.get_mpz_t());
    if (x.is_negative() && mpz_odd_p(e.get_mpz_t())) r = -r;
    return Number(std::move(r), 0);
  }
  // Fraction digits somewhere: the shifts grow with every remainder, so the
  // loop itself is run (its length is bounded by the shift limit).
  Number b = remainder(x, m, 0);
  Number r = from_u32(1);
  const std::uint64_t bits = bits_of(e);
  for (std::uint64_t i = 0; i < bits; ++i) {
    if (mpz_tstbit(e.get_mpz_t(), i)) r = remainder(multiply(r, b), m, 0);
    if (i + 1 == bits) break;  // the final squaring is never used
    b = remainder(multiply(b, b), m, 0);
  }
  return r;
}

// The Newton iteration, in units of 10^-s (s = max(n.shift, k)), is the
// integer iteration X' = floor((X + floor(N/X)) / 2) with
// N = m * 10^(2s - n.shift) (m: n's unscaled value) and X0 = m * 10^(s - n.shift):
// q = n / x at s digits is floor(N/X), and (x + q) / 2 at s digits is
// floor((X + Q) / 2). It stops once |X - X'| <= 1 and gives X'.
//
// Let r = floor(sqrt(N)).
// (a) Every guess after the first is >= r: floor((X + floor(N/X)) / 2) =
//     floor((X + N/X) / 2) >= floor(sqrt(N)) by the mean inequality.
// (b) From X >= r + 1 the guesses fall (X^2 > N gives N/X < X), and from
//     X = r + 1 the next is r: floor(N/(r+1)) is r - 1 or r.
// (c) From X = r the next is r, or r + 1 exactly when floor(N/r) = r + 2,
//     that is N = (r+1)^2 - 1 = r(r + 2). From X = r + 2 the next is r + 1
//     exactly when floor(N/(r+2)) = r, again N = r(r + 2).
// So the last guess is r + 1 only when N = r(r + 2) (the square-root
// remainder N - r^2 equals 2r); otherwise it is r. When N = r(r + 2), the
// answer depends on the path: with R = r + 1 and X = R + j the step is
// j' = floor((j^2 - 1) / (2(R + j))) >= 0, so the guesses never pass below R
// until they reach it; the result is r + 1 when the path meets R + 1 (j = 1)
// or starts at r, and r when it jumps to R from two or more above (sqrt(15):
// 15, 8, 4, 3). That path is followed step by step.
std::optional<Number> Number::square_root_within(const Number& n, std::uint32_t k,
                                                 std::uint64_t max_work) {
  if (n.is_zero()) return n;
  const std::uint32_t s = std::max(n.shift_, k);
  const std::uint64_t widen = 2 * std::uint64_t{s} - n.shift_;
  mpz_class big_n = n.unscaled();
  if (widen > 0) big_n *= power_of_ten(widen);
  // With r = floor(sqrt(N)), the guesses end on r unless N = r(r+2), that
  // is unless N + 1 = (r+1)^2 (N < (r+1)^2 gives N + 1 <= (r+1)^2, and a
  // square above r^2 is at least (r+1)^2). Testing N + 1 for a square is a
  // few residues for almost every N, far cheaper than the remainder N - r^2.
  mpz_class r;
  integer::sqrt(r.get_mpz_t(), big_n.get_mpz_t());
  {
    mpz_class above = big_n + 1;
    if (mpz_perfect_square_p(above.get_mpz_t()) == 0) return Number(std::move(r), s);
  }
  mpz_class x = n.unscaled();
  if (s > n.shift_) x *= power_of_ten(s - n.shift_);
  // Roughly one pass per bit between the first guess and the root (halving),
  // plus the few passes of the quadratic end.
  const std::uint64_t bx = bits_of(x);
  const std::uint64_t br = bits_of(r);
  const std::uint64_t passes = (bx > br ? bx - br : br - bx) + 2 * bits_of(mpz_class(br)) + 8;
  const std::uint64_t limbs = mpz_size(big_n.get_mpz_t()) + 1;
  if (passes > max_work / limbs) return std::nullopt;
  mpz_class q, next, d;
  do {
    mpz_fdiv_q(q.get_mpz_t(), big_n.get_mpz_t(), x.get_mpz_t());
    next = x + q;
    mpz_fdiv_q_2exp(next.get_mpz_t(), next.get_mpz_t(), 1);
    d = abs(x - next);
    swap(x, next);
  } while (d > 1);
  return Number(std::move(x), s);
}

Number Number::square_root(const Number& n, std::uint32_t k) {
  return *square_root_within(n, k, UINT64_MAX);
}

}  // namespace kelvo
