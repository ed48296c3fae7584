// The size estimates that decide where printing and powers are refused must
// give exactly the decisions of the plain formulas written with the C
// library's logarithms (transcribed below), although the program computes
// them without the maths library for every case it can.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "number/format.h"
#include "number/limits.h"
#include "number/number.h"
#include "number_checks.h"

namespace kelvo {
namespace {

using testing::type_number;

constexpr std::uint64_t kLimitBits = std::uint64_t{1} << 31;

// The reference: the least k >= 1 with b^k >= 10^s, from natural logarithms.
std::uint64_t logarithm_fraction_digits(std::uint32_t s, std::uint32_t b) {
  const double k =
      std::ceil(static_cast<double>(s) * std::log(10.0) / std::log(static_cast<double>(b)));
  return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(k));
}

// The bound of a zero at shift s in base b != 10: one digit, the point, the
// fraction digits and room for a sign.
std::uint64_t zero_bound(std::uint32_t s, std::uint32_t b) {
  return 1 + logarithm_fraction_digits(s, b) + 3;
}

TEST(TextLengthEstimate, FractionDigitsAgreeWithTheLogarithmFormulaForEveryBase) {
  for (std::uint32_t b = 2; b <= 36; ++b) {
    if (b == 10) continue;  // base ten counts its fraction digits directly
    SCOPED_TRACE(b);
    // Every shift up to 4096, then a sweep across the whole range.
    for (std::uint32_t s = 1; s <= 4096; ++s) {
      ASSERT_EQ(text_length_bound(Number(mpz_class(0), s), b), zero_bound(s, b)) << s;
    }
    for (std::uint64_t s = 4096; s <= UINT32_MAX; s += 9999991) {
      const auto t = static_cast<std::uint32_t>(s);
      ASSERT_EQ(text_length_bound(Number(mpz_class(0), t), b), zero_bound(t, b)) << t;
    }
    ASSERT_EQ(text_length_bound(Number(mpz_class(0), UINT32_MAX), b), zero_bound(UINT32_MAX, b));
  }
}

// A logarithm a unit in the last place off moves s ln 10 / ln b by about
// 1e-6 at the largest shifts, so it changes the estimate only at shifts where
// that quotient lies that close to a whole number. Such shifts are found with
// the neighbours of ln b, and every one must agree: they would show a
// logarithm that is not the library's own.
TEST(TextLengthEstimate, AgreesWhereTheLastBitOfTheLogarithmDecides) {
  for (std::uint32_t b = 2; b <= 36; ++b) {
    if (b == 10) continue;
    SCOPED_TRACE(b);
    const double ln10 = std::log(10.0);
    const double ln_b = std::log(static_cast<double>(b));
    const double below = std::nextafter(ln_b, 0.0);
    const double above = std::nextafter(ln_b, 10.0);
    int to_smaller = 0, to_larger = 0;  // shifts a smaller or a larger ln b would change
    for (std::uint64_t s = UINT32_MAX; s > 0 && (to_smaller < 2 || to_larger < 2); --s) {
      const double x = static_cast<double>(s) * ln10;
      const double k = std::ceil(x / ln_b);
      const bool smaller_differs = k != std::ceil(x / below);
      const bool larger_differs = k != std::ceil(x / above);
      if (!smaller_differs && !larger_differs) continue;
      to_smaller += smaller_differs;
      to_larger += larger_differs;
      const auto t = static_cast<std::uint32_t>(s);
      ASSERT_EQ(text_length_bound(Number(mpz_class(0), t), b), zero_bound(t, b)) << t;
    }
    EXPECT_GE(to_smaller, 2);
    EXPECT_GE(to_larger, 2);
  }
}

TEST(TextLengthEstimate, PrintingIsRefusedAtTheSameShiftAsTheFormulaSays) {
  for (std::uint32_t b = 2; b <= 36; ++b) {
    if (b == 10) continue;
    SCOPED_TRACE(b);
    // The least shift whose zero the formula finds too long to print, if any.
    std::uint64_t lo = 1, hi = std::uint64_t{UINT32_MAX} + 1;
    while (lo < hi) {
      const std::uint64_t mid = (lo + hi) / 2;
      if (zero_bound(static_cast<std::uint32_t>(mid), b) > 700'000'000) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    ASSERT_LE(lo, UINT32_MAX);  // every base has its edge within the shifts
    const auto edge = static_cast<std::uint32_t>(lo);
    EXPECT_FALSE(limits::check_text(Number(mpz_class(0), edge - 1), b));
    EXPECT_EQ(limits::check_text(Number(mpz_class(0), edge), b),
              std::optional<ErrorKind>(ErrorKind::TooLarge));
  }
}

TEST(TextLengthEstimate, TypedDecimalDigitsAgreeWithTheLogarithmFormula) {
  // A number typed with more than 19 digits keeps them; its bound counts
  // d digits as at most d * ln 10 / ln b + 1 digits of base b.
  std::string digits = "1234567890123456789";
  std::vector<Number> numbers;
  for (int d = 20; d <= 600; ++d) {
    digits += static_cast<char>('1' + d % 9);
    numbers.push_back(type_number(digits, 10, d % 2 == 0));
  }
  for (std::uint32_t b = 2; b <= 36; ++b) {
    SCOPED_TRACE(b);
    const double per_digit = std::log(10.0) / std::log(static_cast<double>(b));
    std::size_t d = 20;
    for (const Number& n : numbers) {
      ASSERT_TRUE(n.held_decimal());
      // The digits, one more for a sign and one for the rounding.
      const auto expected = static_cast<std::uint64_t>(static_cast<double>(d) * per_digit) + 2 + 1;
      ASSERT_EQ(text_length_bound(n, b), expected) << d;
      ++d;
    }
  }
}

// The reference for a power: the estimate n log2|x| + 1 in doubles, with the
// shift checks in their order.
std::optional<ErrorKind> logarithm_power_check(const Number& x, const Number& y, std::uint32_t k) {
  const auto digit_bits = [](std::uint64_t d) {
    return static_cast<std::uint64_t>(static_cast<double>(d) * 3.321928094887362) + 1;
  };
  if (y.is_zero()) return std::nullopt;
  const mpz_class e = abs(y.rescale(0).unscaled());
  if (sgn(e) == 0) return std::nullopt;
  if (x.shift() > 0) {
    if (!mpz_fits_ulong_p(e.get_mpz_t()) || mpz_get_ui(e.get_mpz_t()) > 0xFFFFFFFFu / x.shift()) {
      return ErrorKind::ShiftTooLarge;
    }
  }
  const mpz_class magnitude = abs(x.unscaled());
  std::uint64_t power_bits = 0;
  if (magnitude > 1) {
    if (!mpz_fits_ulong_p(e.get_mpz_t())) return ErrorKind::TooLarge;
    long exponent2 = 0;
    const double mantissa = mpz_get_d_2exp(&exponent2, magnitude.get_mpz_t());
    const double log2_magnitude = static_cast<double>(exponent2) + std::log2(mantissa);
    const double estimate = static_cast<double>(mpz_get_ui(e.get_mpz_t())) * log2_magnitude + 1.0;
    if (estimate > static_cast<double>(kLimitBits)) return ErrorKind::TooLarge;
    power_bits = static_cast<std::uint64_t>(estimate) + 1;
  }
  if (y.is_negative() && !x.is_zero()) {
    const std::uint64_t power_shift = std::uint64_t{x.shift()} * mpz_get_ui(e.get_mpz_t());
    if (power_shift + k > 0xFFFFFFFFu) return ErrorKind::ShiftTooLarge;
    if (digit_bits(power_shift + k) + 1 > kLimitBits) return ErrorKind::TooLarge;
  }
  if (power_bits > kLimitBits) return ErrorKind::TooLarge;
  return std::nullopt;
}

// The reference's estimate alone, for finding its edges.
double logarithm_estimate(const mpz_class& magnitude, std::uint64_t n) {
  long exponent2 = 0;
  const double mantissa = mpz_get_d_2exp(&exponent2, magnitude.get_mpz_t());
  return static_cast<double>(n) * (static_cast<double>(exponent2) + std::log2(mantissa)) + 1.0;
}

// The least n >= 1 whose estimate passes `edge` (or reaches it, when
// `reach`).
std::uint64_t first_exponent_past(const mpz_class& magnitude, double edge, bool reach) {
  std::uint64_t lo = 1, hi = kLimitBits + 1;
  while (lo < hi) {
    const std::uint64_t mid = (lo + hi) / 2;
    const double e = logarithm_estimate(magnitude, mid);
    if (reach ? e >= edge : e > edge) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

struct PowerBase {
  const char* name;
  mpz_class unscaled;
  std::uint32_t shift;
};

std::vector<PowerBase> power_bases() {
  std::vector<PowerBase> bases = {
      {"2", 2, 0},
      {"3", 3, 0},
      {"-3", -3, 0},
      {"7", 7, 0},
      {"10", 10, 0},
      {"255", 255, 0},
      {"256", 256, 0},
      {"257", 257, 0},
      {"1.5", 15, 1},
      {"-0.07", -7, 2},
      {"2^64 - 1", (mpz_class(1) << 64) - 1, 0},
      {"10^30", mpz_class("1000000000000000000000000000000"), 0},
      {"3^100", 0, 0},
      {"2^1000 - 1", (mpz_class(1) << 1000) - 1, 0},
      {"2^1000", mpz_class(1) << 1000, 0},
      {"2^1000 + 1", (mpz_class(1) << 1000) + 1, 0},
      {"2^20000 - 1 at shift 3", (mpz_class(1) << 20000) - 1, 3},
  };
  mpz_ui_pow_ui(bases[12].unscaled.get_mpz_t(), 3, 100);
  return bases;
}

// Exponents near every place the decision can change: where the cheap bounds
// hand over to the logarithm and where the estimate reaches and passes the
// limit.
std::vector<std::uint64_t> exponents_near_the_edges(const mpz_class& magnitude) {
  const std::uint64_t b = mpz_sizeinbase(magnitude.get_mpz_t(), 2);
  const std::uint64_t centres[] = {
      (kLimitBits - 2) / b,            // the last product of bits that surely fits
      (kLimitBits + b - 2) / (b - 1),  // the first that surely does not
      first_exponent_past(magnitude, static_cast<double>(kLimitBits), true),
      first_exponent_past(magnitude, static_cast<double>(kLimitBits), false),
  };
  std::vector<std::uint64_t> out;
  for (const std::uint64_t c : centres) {
    for (std::uint64_t n = c > 300 ? c - 300 : 1; n <= c + 300; ++n) out.push_back(n);
  }
  return out;
}

TEST(PowerEstimate, AgreesWithTheLogarithmFormulaAroundTheLimit) {
  for (const PowerBase& base : power_bases()) {
    SCOPED_TRACE(base.name);
    const Number x(base.unscaled, base.shift);
    int refused = 0, accepted = 0;
    for (const std::uint64_t n : exponents_near_the_edges(abs(base.unscaled))) {
      for (const bool negative : {false, true}) {
        const Number y(negative ? -mpz_class(n) : mpz_class(n), 0);
        for (const std::uint32_t k : {0u, 20u}) {
          const auto expected = logarithm_power_check(x, y, k);
          ASSERT_EQ(limits::check_power(x, y, k), expected)
              << "exponent " << (negative ? "-" : "") << n << " scale " << k;
          ++(expected ? refused : accepted);
        }
      }
    }
    // Both sides of the edge were reached.
    EXPECT_GT(refused, 0);
    EXPECT_GT(accepted, 0);
  }
}

TEST(PowerEstimate, FarFromTheLimitAndAtTheExtremesAgreesToo) {
  const Number y_values[] = {
      Number(mpz_class(1), 0),
      Number(mpz_class(12345), 0),
      Number(mpz_class(-1000000), 0),
      Number(mpz_class(123456789), 4),  // 12345.6789: the integer part counts
      Number(mpz_class("4294967295"), 0),
      Number(mpz_class("4294967296"), 0),
      Number(mpz_class("18446744073709551615"), 0),
      Number(mpz_class("18446744073709551616"), 0),
      Number(mpz_class("-99999999999999999999999"), 0),
  };
  for (const PowerBase& base : power_bases()) {
    SCOPED_TRACE(base.name);
    const Number x(base.unscaled, base.shift);
    for (const Number& y : y_values) {
      ASSERT_EQ(limits::check_power(x, y, 5), logarithm_power_check(x, y, 5)) << to_text(y, 10);
    }
  }
}

// The cheap bounds rest on the library's log2 of a mantissa in [1/2, 1)
// lying in [-1, 0]; its ends are where a bound would fail first.
TEST(PowerEstimate, TheLibraryLog2OfAMantissaStaysWithinMinusOneAndZero) {
  double low = 0.5, high = std::nextafter(1.0, 0.0);
  for (int i = 0; i < 100000; ++i) {
    const double at_low = std::log2(low), at_high = std::log2(high);
    ASSERT_GE(at_low, -1.0) << low;
    ASSERT_LE(at_low, 0.0) << low;
    ASSERT_GE(at_high, -1.0) << high;
    ASSERT_LE(at_high, 0.0) << high;
    low = std::nextafter(low, 1.0);
    high = std::nextafter(high, 0.0);
  }
  EXPECT_EQ(std::log2(0.5), -1.0);
}

}  // namespace
}  // namespace kelvo
