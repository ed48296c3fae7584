#include "number/format.h"

#include <gmp.h>

#include <algorithm>
#include <string>

#include "integer/parallel.h"
#include "number/decimal.h"
#include "number/powers.h"
#include "number/unscaled.h"

namespace kelvo {

namespace {

// The text of v in base 2..36, upper case (GMP's negative base), with a
// minus sign when v is negative. Room for one more byte is left, so that a
// printer appending its line feed does not move a long text.
std::string signed_digits(mpz_srcptr v, std::uint32_t base) {
  return integer::get_str(v, static_cast<int>(base), 1);
}

// Digits of |v|.
std::string digits_of(mpz_srcptr v, std::uint32_t base) {
  std::string text = signed_digits(v, base);
  if (!text.empty() && text[0] == '-') text.erase(0, 1);
  return text;
}

// The decimal digits d of an unscaled magnitude, with the point `shift`
// digits from the right (and zeros after the point when d is shorter).
void append_point_at(std::string& text, const std::string& d, std::uint32_t shift) {
  if (shift == 0) {
    text += d;
  } else if (d.size() < shift) {
    text += '.';
    text.append(shift - d.size(), '0');
    text += d;
  } else {
    text.append(d, 0, d.size() - shift);
    text += '.';
    text.append(d, d.size() - shift, std::string::npos);
  }
}

// ln b for the output bases 2 to 36, as doubles: each is the correctly
// rounded value, which is also what the C library's log returns for it (a
// unit test holds the two equal). A table, so that no run has to load the
// maths library for two digit-count estimates. The estimates below decide
// where printing refuses a text as too long, so they keep exactly this
// arithmetic: the same doubles, in the same order of operations.
constexpr double kNaturalLog[37] = {
    0.0,
    0.0,  // no such bases
    0x1.62e42fefa39efp-1,
    0x1.193ea7aad030bp+0,
    0x1.62e42fefa39efp+0,
    0x1.9c041f7ed8d33p+0,
    0x1.cab0bfa2a2002p+0,
    0x1.f2272ae325a57p+0,
    0x1.0a2b23f3bab73p+1,
    0x1.193ea7aad030bp+1,
    0x1.26bb1bbb55516p+1,
    0x1.32ee3b77f374cp+1,
    0x1.3e116bcd39e7dp+1,
    0x1.485042b318c51p+1,
    0x1.51cca16d7bba7p+1,
    0x1.5aa16394d481fp+1,
    0x1.62e42fefa39efp+1,
    0x1.6aa6bc1fa7f7ap+1,
    0x1.71f7b3a6b9186p+1,
    0x1.78e360604b32cp+1,
    0x1.7f7427b73e391p+1,
    0x1.85b2e946faeb1p+1,
    0x1.8ba74773dc5c8p+1,
    0x1.9157dfdd1b3f0p+1,
    0x1.96ca77c922cf9p+1,
    0x1.9c041f7ed8d33p+1,
    0x1.a1094eaf01acdp+1,
    0x1.a5ddfb8038490p+1,
    0x1.aa85ad6964a23p+1,
    0x1.af038cbcdfe1fp+1,
    0x1.b35a6f90bd69bp+1,
    0x1.b78ce48912b5ap+1,
    0x1.bb9d3beb8c86bp+1,
    0x1.bf8d8f4d5b8d1p+1,
    0x1.c35fc81b90df6p+1,
    0x1.c715a530ff3c5p+1,
    0x1.cab0bfa2a2002p+1,
};

// Fraction digits of base b for shift s: the least k >= 1 with b^k >= 10^s,
// estimated from logarithms and settled exactly.
std::uint64_t estimate_fraction_digits(std::uint32_t s, std::uint32_t b) {
  const double x = static_cast<double>(s) * kNaturalLog[10] / kNaturalLog[b];
  // The ceiling of x (at most about 1.4e10, so every integer on the way is
  // exact in a double), without a call some compilers make for std::ceil.
  const auto whole = static_cast<std::uint64_t>(x);
  const std::uint64_t k = whole + (static_cast<double>(whole) < x ? 1 : 0);
  return std::max<std::uint64_t>(1, k);
}

}  // namespace

std::string to_text(const Number& n, std::uint32_t base) {
  const std::uint32_t shift = n.shift();
  // A whole number is GMP's text as it stands, sign and all: neither the
  // value nor its digits are copied.
  if (shift == 0 && !n.held_decimal()) return signed_digits(Unscaled(n).get(), base);
  std::string text = n.is_negative() ? "-" : "";
  if (base == 10 && n.held_decimal()) {
    // The digits are at hand: no conversion at all.
    append_point_at(text, n.decimal()->digits, shift);
    return text;
  }
  if (shift == 0) {
    text += digits_of(Unscaled(n).get(), base);
    return text;
  }
  if (base == 10) {
    append_point_at(text, n.is_zero() ? std::string("0") : digits_of(Unscaled(n).get(), 10), shift);
    return text;
  }
  // I = |m| / 10^s, F = |m| mod 10^s; then the fraction digits.
  mpz_class magnitude = Unscaled(n).copy();
  mpz_abs(magnitude.get_mpz_t(), magnitude.get_mpz_t());
  const mpz_class unit = power_of_ten(shift);
  mpz_class whole, fraction;
  integer::tdiv_qr(whole.get_mpz_t(), fraction.get_mpz_t(), magnitude.get_mpz_t(),
                   unit.get_mpz_t());
  if (sgn(whole) != 0) text += digits_of(whole.get_mpz_t(), base);
  text += '.';
  std::uint64_t k = estimate_fraction_digits(shift, base);
  mpz_class scale_power = power_of(base, k);
  while (scale_power < unit) {
    scale_power *= base;
    ++k;
  }
  while (k > 1) {
    mpz_class smaller;
    mpz_divexact_ui(smaller.get_mpz_t(), scale_power.get_mpz_t(), base);
    if (smaller < unit) break;
    scale_power = std::move(smaller);
    --k;
  }
  // The loop of k digits (F <- F*b, digit F / U, F <- F mod U) writes the
  // base-b digits of floor(F * b^k / U): with T_j = floor(F b^j / U), after j
  // digits the loop holds F b^j - T_j U, its next digit is T_(j+1) - b T_j
  // (below b, since that remainder is below U), so the j digits so far read
  // T_j in base b. T_k < b^k, hence k digits with leading zeros.
  mpz_class t;
  {
    mpz_class scaled;
    integer::multiply(scaled.get_mpz_t(), fraction.get_mpz_t(), scale_power.get_mpz_t());
    integer::tdiv_qr(t.get_mpz_t(), nullptr, scaled.get_mpz_t(), unit.get_mpz_t());
  }
  const std::string d = sgn(t) == 0 ? std::string() : digits_of(t.get_mpz_t(), base);
  text.append(k - d.size(), '0');
  text += d;
  return text;
}

std::uint64_t text_length_bound(const Number& n, std::uint32_t base) {
  const std::uint32_t shift = n.shift();
  if (base < 2 || base > 36) return UINT64_MAX;
  std::uint64_t digits;
  if (n.is_zero()) {
    digits = 1;
  } else if (n.held_decimal()) {
    // d decimal digits need at most d * log_base(10) + 1 digits of the base.
    const double per_digit = kNaturalLog[10] / kNaturalLog[base];
    digits =
        static_cast<std::uint64_t>(static_cast<double>(n.decimal()->digits.size()) * per_digit) + 2;
  } else {
    digits = mpz_sizeinbase(Unscaled(n).get(), static_cast<int>(base));
  }
  if (shift == 0) return digits + 1;
  if (base == 10) return std::max<std::uint64_t>(digits, shift) + 2;
  return digits + estimate_fraction_digits(shift, base) + 3;
}

// The print loop divides the magnitude n (shift s0) by 256 at scale k with
// remainder, writes the remainder truncated to an integer and goes on with
// the quotient until it is zero. The first division is of A = |m| 10^k by
// B = 256 * 10^s0: quotient Q1 (at shift k), remainder R1 (at shift s0 + k),
// character floor(R1 / 10^(s0+k)). Every later one divides Q (shift k) by
// 256: A = Q 10^k, B = 256 * 10^k, so the quotient is floor(Q / 256) and the
// remainder (Q mod 256) 10^k at shift 2k, whose integer part is
// floor((Q mod 256) / 10^k). So the characters after the first are the
// base-256 digits of Q1, least significant first, each divided by 10^k.
// At scale 0 these are the bytes of the integer part of |v|.
std::string base256_codes(const Number& n, std::uint32_t scale) {
  std::string codes;
  if (n.is_zero()) return codes;
  mpz_class a = Unscaled(n).copy();
  mpz_abs(a.get_mpz_t(), a.get_mpz_t());
  if (scale > 0) a *= power_of_ten(scale);
  mpz_class b = power_of_ten(n.shift()) * 256;
  mpz_class q, r;
  mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
  mpz_class first = r;
  mpz_tdiv_q(first.get_mpz_t(), r.get_mpz_t(),
             power_of_ten(std::uint64_t{n.shift()} + scale).get_mpz_t());
  codes += static_cast<char>(mpz_get_ui(first.get_mpz_t()));
  if (sgn(q) == 0) return codes;
  const std::size_t count = (mpz_sizeinbase(q.get_mpz_t(), 2) + 7) / 8;
  const std::size_t start = codes.size();
  codes.resize(start + count);
  std::size_t written = 0;
  mpz_export(codes.data() + start, &written, -1, 1, 0, 0, q.get_mpz_t());
  codes.resize(start + written);
  if (scale > 0) {
    const unsigned divisor = scale == 1 ? 10u : scale == 2 ? 100u : 1000u;
    for (std::size_t i = start; i < codes.size(); ++i) {
      codes[i] = static_cast<char>(static_cast<unsigned char>(codes[i]) / divisor);
    }
  }
  return codes;
}

}  // namespace kelvo
