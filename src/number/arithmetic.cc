// Sums and products of Numbers, then division, powers and roots, each on
// whole unscaled values.
#include "number/arithmetic.h"

#include <gmp.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "integer/parallel.h"
#include "number/decimal.h"
#include "number/number.h"
#include "number/powers.h"
#include "number/unscaled.h"

namespace kelvo {

namespace {

std::uint64_t bits_of(const mpz_class& v) {
  return sgn(v) == 0 ? 0 : mpz_sizeinbase(v.get_mpz_t(), 2);
}

std::uint64_t magnitude_of(std::int64_t v) {
  return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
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

// The sum (or difference) of two machine-word operands at their common
// shift, when nothing overflows a word. A template, so neither the sum of a
// loop counter nor its difference tests which of the two it is.
template <bool kSubtract>
bool small_sum(const Number& a, const Number& b, std::int64_t& out) {
  if (!a.held_small() || !b.held_small()) return false;
  std::int64_t x = a.word();
  std::int64_t y = b.word();
  if (!align_small(x, a.shift(), y, b.shift())) return false;
  const bool overflow =
      kSubtract ? __builtin_sub_overflow(x, y, &out) : __builtin_add_overflow(x, y, &out);
  return !overflow && out != INT64_MIN;
}

// The product of two words, when it fits one.
bool small_product(const Number& a, const Number& b, std::int64_t& out) {
  return a.held_small() && b.held_small() && !__builtin_mul_overflow(a.word(), b.word(), &out) &&
         out != INT64_MIN;
}

}  // namespace

Number Number::add(const Number& a, const Number& b) {
  if (std::int64_t sum; small_sum<false>(a, b, sum)) {
    return from_word(sum, std::max(a.shift_, b.shift_));
  }
  mpz_class sum;
  if (a.shift_ == b.shift_) {
    mpz_add(sum.get_mpz_t(), Unscaled(a).get(), Unscaled(b).get());
  } else if (a.shift_ < b.shift_) {
    mpz_add(sum.get_mpz_t(), Unscaled(a.rescale(b.shift_)).get(), Unscaled(b).get());
  } else {
    mpz_add(sum.get_mpz_t(), Unscaled(a).get(), Unscaled(b.rescale(a.shift_)).get());
  }
  return Number(std::move(sum), std::max(a.shift_, b.shift_));
}

template <bool kSubtract>
void Number::sum_wide(Number& a, const Number& b) {
  if (std::int64_t sum; small_sum<kSubtract>(a, b, sum)) {
    a.payload_.word = sum;
    a.shift_ = std::max(a.shift_, b.shift_);
    return;
  }
  if (a.shift_ != b.shift_ || &a == &b) {
    a = kSubtract ? subtract(a, b) : add(a, b);
    return;
  }
  const Unscaled addend(b);
  mpz_class& m = a.big_for_write();
  if constexpr (kSubtract) {
    mpz_sub(m.get_mpz_t(), m.get_mpz_t(), addend.get());
  } else {
    mpz_add(m.get_mpz_t(), m.get_mpz_t(), addend.get());
  }
  a.settle();
}

template void Number::sum_wide<false>(Number& a, const Number& b);
template void Number::sum_wide<true>(Number& a, const Number& b);

Number Number::multiply(const Number& a, const Number& b) {
  if (std::int64_t product; small_product(a, b, product)) {
    return from_word(product, a.shift_ + b.shift_);
  }
  mpz_class product;
  integer::multiply(product.get_mpz_t(), Unscaled(a).get(), Unscaled(b).get());
  return Number(std::move(product), a.shift_ + b.shift_);
}

void Number::multiply_by(Number& a, const Number& b) {
  const std::uint32_t shift = a.shift_ + b.shift_;
  if (std::int64_t product; small_product(a, b, product)) {
    a.payload_.word = product;
    a.shift_ = shift;
    return;
  }
  if (&a == &b) {
    a = multiply(a, b);
    return;
  }
  const Unscaled factor(b);
  // GMP lets the product be one of its operands.
  mpz_class& m = a.big_for_write();
  integer::multiply(m.get_mpz_t(), m.get_mpz_t(), factor.get());
  a.shift_ = shift;
  a.settle();
}

std::pair<Number, Number> divide_with_remainder(const Number& a, const Number& b, std::uint32_t k) {
  // A = a's unscaled value at shift m + k, B = b's at shift m. A common
  // factor 10^c of the two widenings does not change the quotient
  // (floor(A'10^c / B'10^c) = floor(A'/B')) and multiplies the remainder by
  // 10^c, so it is left out of the division and put back afterwards.
  const std::uint32_t m = std::max(a.shift(), b.shift());
  const std::uint64_t widen_a = std::uint64_t{m} + k - a.shift();
  const std::uint64_t widen_b = m - b.shift();
  const std::uint64_t common = std::min(widen_a, widen_b);
  mpz_class dividend = Unscaled(a).copy();
  if (widen_a > common && !a.is_zero()) dividend *= power_of_ten(widen_a - common);
  mpz_class divisor = Unscaled(b).copy();
  if (widen_b > common) divisor *= power_of_ten(widen_b - common);
  mpz_class q, r;
  // Truncating division: the quotient is negative when exactly one operand
  // is, the remainder has the dividend's sign; zero has no sign.
  integer::tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), dividend.get_mpz_t(), divisor.get_mpz_t());
  if (common > 0 && sgn(r) != 0) r *= power_of_ten(common);
  return {Number(std::move(q), k), Number(std::move(r), m + k)};
}

Number divide(const Number& a, const Number& b, std::uint32_t k) {
  // The quotient of divide_with_remainder alone: the remainder, and its
  // widening by the common power of ten, would be thrown away.
  const std::uint32_t m = std::max(a.shift(), b.shift());
  const std::uint64_t widen_a = std::uint64_t{m} + k - a.shift();
  const std::uint64_t widen_b = m - b.shift();
  const std::uint64_t common = std::min(widen_a, widen_b);
  mpz_class q;
  if (a.is_zero()) return Number(std::move(q), k);
  // A divisor that fits a word after its widening, as in a loop dividing by
  // its counter, is divided by as a word, with no GMP form of it.
  std::uint64_t d = 0;
  const bool word_divisor =
      b.held_small() && widen_b - common <= 18 &&
      !__builtin_mul_overflow(magnitude_of(b.word()), kWordTens[widen_b - common], &d);
  if (word_divisor && a.held_small()) {
    if (auto decimal = divide_decimal(a, d, b.is_negative(), k, widen_a - common)) {
      return std::move(*decimal);
    }
  }
  const Unscaled ua(a);
  mpz_class widened_a, widened_b;
  mpz_srcptr dividend = ua.get();
  if (widen_a > common) {
    mpz_mul(widened_a.get_mpz_t(), ua.get(), power_of_ten(widen_a - common).get_mpz_t());
    dividend = widened_a.get_mpz_t();
  }
  if (word_divisor) {
    // trunc(A / -d) = -trunc(A / d).
    mpz_tdiv_q_ui(q.get_mpz_t(), dividend, d);
    if (b.word() < 0) mpz_neg(q.get_mpz_t(), q.get_mpz_t());
    return Number(std::move(q), k);
  }
  const Unscaled ub(b);
  mpz_srcptr divisor = ub.get();
  if (widen_b > common) {
    mpz_mul(widened_b.get_mpz_t(), ub.get(), power_of_ten(widen_b - common).get_mpz_t());
    divisor = widened_b.get_mpz_t();
  }
  integer::tdiv_qr(q.get_mpz_t(), nullptr, dividend, divisor);
  return Number(std::move(q), k);
}

Number remainder(const Number& a, const Number& b, std::uint32_t k) {
  return divide_with_remainder(a, b, k).second;
}

Number power(const Number& x, const Number& y, std::uint32_t k) {
  if (y.is_zero()) return Number::from_u32(1);
  mpz_class e = Unscaled(y.rescale(0)).copy();
  mpz_abs(e.get_mpz_t(), e.get_mpz_t());
  if (sgn(e) == 0) return Number::from_u32(1);
  // Square-and-multiply forms exactly x^e with shift x.shift * e; GMP's exact
  // power gives the same unscaled value directly.
  Number acc;
  if (mpz_fits_ulong_p(e.get_mpz_t())) {
    const unsigned long n = mpz_get_ui(e.get_mpz_t());
    mpz_class p;
    integer::pow_ui(p.get_mpz_t(), Unscaled(x).get(), n);
    acc = Number(std::move(p), static_cast<std::uint32_t>(std::uint64_t{x.shift()} * n));
  } else {
    // Only a unit or zero (at shift 0) survives the size checks with such an
    // exponent: 0, 1 or -1 to the power e.
    const bool odd = mpz_odd_p(e.get_mpz_t()) != 0;
    mpz_class u = Unscaled(x).copy();
    mpz_abs(u.get_mpz_t(), u.get_mpz_t());
    if (x.is_negative() && odd) u = -u;
    acc = Number(std::move(u), 0);
  }
  if (!y.is_negative()) return acc;
  return divide(Number::from_u32(1), acc, k);
}

Number modular_power(const Number& x, const Number& y, const Number& m) {
  if (Number::equals(m, Number::from_u32(1))) return Number();
  const mpz_class e = Unscaled(y.rescale(0)).copy();
  if (sgn(e) == 0) return Number::from_u32(1);
  if (x.shift() == 0 && m.shift() == 0) {
    // Integers: every remainder of the loop has a magnitude of the product of
    // magnitudes reduced mod |m|, so the magnitude is |x|^e mod |m|. The sign:
    // b starts with x's sign, and is squared (made non-negative) before any
    // later use; r takes b's sign only at the first bit, so the result is
    // negative exactly when x is negative and e is odd (and it is not zero).
    mpz_class r;
    mpz_class base = Unscaled(x).copy();
    mpz_class modulus = Unscaled(m).copy();
    mpz_abs(base.get_mpz_t(), base.get_mpz_t());
    mpz_abs(modulus.get_mpz_t(), modulus.get_mpz_t());
    mpz_powm(r.get_mpz_t(), base.get_mpz_t(), e.get_mpz_t(), modulus.get_mpz_t());
    if (x.is_negative() && mpz_odd_p(e.get_mpz_t())) r = -r;
    return Number(std::move(r), 0);
  }
  // Fraction digits somewhere: the shifts grow with every remainder, so the
  // loop itself is run (its length is bounded by the shift limit).
  Number b = remainder(x, m, 0);
  Number r = Number::from_u32(1);
  const std::uint64_t bits = bits_of(e);
  for (std::uint64_t i = 0; i < bits; ++i) {
    if (mpz_tstbit(e.get_mpz_t(), i)) r = remainder(Number::multiply(r, b), m, 0);
    if (i + 1 == bits) break;  // the final squaring is never used
    b = remainder(Number::multiply(b, b), m, 0);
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
std::optional<Number> square_root_within(const Number& n, std::uint32_t k, std::uint64_t max_work) {
  if (n.is_zero()) return n;
  const std::uint32_t s = std::max(n.shift(), k);
  const std::uint64_t widen = 2 * std::uint64_t{s} - n.shift();
  mpz_class big_n = Unscaled(n).copy();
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
  mpz_class x = Unscaled(n).copy();
  if (s > n.shift()) x *= power_of_ten(s - n.shift());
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

Number square_root(const Number& n, std::uint32_t k) {
  return *square_root_within(n, k, UINT64_MAX);
}

}  // namespace kelvo
