// Differential tests: every fast path of src/number against the literal
// algorithm of tests/oracle, on exhaustive small operands, boundary cases and
// seeded random ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "number/arithmetic.h"
#include "number/entry.h"
#include "number/format.h"
#include "number/number.h"
#include "number_checks.h"
#include "oracle/literal.h"

namespace kelvo {
namespace {

using oracle::Dec;
using testing::same;
using testing::type_number;

Number to_number(const Dec& d) { return Number(d.u, d.s); }

// Labels a failure with the representation, not the value alone: 15 at shift 1 and 150 at shift 2
// read "15e-1" and "150e-2".
std::string describe(const Dec& d) { return d.u.get_str() + "e-" + std::to_string(d.s); }

// Two generators run from one seed: the standard engine makes the small choices and GMP's supplies
// the long integers. A fixed seed repeats the same operands in order, so adding, dropping or
// moving a draw changes the operands of every later case in that test.
class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) { gmp_.seed(seed); }
  // Gives 0 to n - 1. The caller must pass n > 0, since the remainder by zero is undefined.
  std::uint64_t below(std::uint64_t n) { return engine_() % n; }
  // A signed value of up to `bits` random bits (skewed toward small sizes).
  mpz_class integer(unsigned long bits) {
    // The length is drawn before the bits, and a length of 0 gives the value zero. Tests that
    // divide by a result or take it as a modulus therefore have to replace a zero first.
    mpz_class v = gmp_.get_z_bits(below(bits + 1));
    // Negating an mpz_class yields an expression object, not an mpz_class; the explicit conversion
    // gives both arms of the conditional one type.
    return below(2) ? mpz_class(-v) : v;
  }
  Dec decimal(unsigned long bits, std::uint32_t max_shift) {
    return Dec{integer(bits), static_cast<std::uint32_t>(below(max_shift + 1))};
  }
  std::mt19937_64& engine() { return engine_; }

 private:
  std::mt19937_64 engine_;
  gmp_randclass gmp_{gmp_randinit_mt};
};

TEST(NumberEntryOracle, AgreesOnBoundaryAndRandomDigitRuns) {
  static const char kDigits[] = "0123456789ABCDEF";
  Random rnd(20240611);
  // Lengths around the 15-digit chunks and their doublings, and long runs.
  const std::size_t lengths[] = {1,  2,  14, 15,  16,  29,  30,  31,  44,   45,  46,
                                 59, 60, 61, 119, 120, 121, 241, 500, 1000, 2049};
  int checked = 0;
  for (std::uint32_t base = 2; base <= 16; ++base) {
    for (const std::size_t n : lengths) {
      for (int variant = 0; variant < 4; ++variant) {
        std::string text;
        // variant 0: digits of the base only (GMP's conversion); 1: any digit
        // (face values); 2 and 3: the same with a point somewhere.
        const unsigned limit = variant % 2 == 0 ? base : 16;
        for (std::size_t i = 0; i < n; ++i) text += kDigits[rnd.below(limit)];
        if (variant >= 2) {
          // Up to 40 fraction digits: the literal divisions are slow.
          const auto at =
              static_cast<std::ptrdiff_t>(n - rnd.below(std::min<std::size_t>(n, 40) + 1));
          // The point can land after the last digit (nothing drawn from the fraction) or, for runs
          // of up to 40 digits, before the first: a single 5 becomes "5." or ".5".
          text.insert(text.begin() + at, '.');
        }
        const bool negative = rnd.below(2) != 0;
        SCOPED_TRACE(text + " base " + std::to_string(base));
        ASSERT_TRUE(same(type_number(text, base, negative), oracle::enter(text, base, negative)));
        ++checked;
      }
    }
  }
  // Bases 2 to 16, the 21 lengths and the 4 variants. Changing one of the lists means changing
  // this product too.
  EXPECT_EQ(checked, 15 * 21 * 4);
}

TEST(NumberEntryOracle, AgreesOnEveryShortInputInSmallBases) {
  // Every text of up to three characters from {0, 1, 9, F, .} (at most one
  // point), in bases 2, 3, 10 and 16, signed both ways.
  const char alphabet[] = {'0', '1', '9', 'F', '.'};
  for (const std::uint32_t base : {2u, 3u, 10u, 16u}) {
    for (int len = 1; len <= 3; ++len) {
      int total = 1;
      for (int i = 0; i < len; ++i) total *= 5;
      for (int code = 0; code < total; ++code) {
        std::string text;
        // Reads code as a number of len digits in base 5, lowest digit first, each picking a
        // character. With len 3, code 7 is 2, 1, 0 and gives "910".
        for (int i = 0, c = code; i < len; ++i, c /= 5) text += alphabet[c % 5];
        // Typing allows one point at most. A lone "." passes this filter, so an entry without
        // digits is compared as well.
        if (std::count(text.begin(), text.end(), '.') > 1) continue;
        for (const bool negative : {false, true}) {
          SCOPED_TRACE(text + " base " + std::to_string(base));
          ASSERT_TRUE(same(type_number(text, base, negative), oracle::enter(text, base, negative)));
        }
      }
    }
  }
}

TEST(NumberTextOracle, AgreesInEveryBaseOnSmallAndRandomValues) {
  Random rnd(77);
  for (std::uint32_t base = 2; base <= 36; ++base) {
    // Exhaustive: -300..300 at shifts 0..4.
    for (int v = -300; v <= 300; ++v) {
      // One value comes round at several shifts, as 3, 30 at shift 1 and 300 at shift 2, so the
      // texts must follow the shift as the literal algorithm does. Small values at shift 4, such
      // as 5, need zeros right after the point.
      for (std::uint32_t s = 0; s <= 4; ++s) {
        const Dec d{mpz_class(v), s};
        ASSERT_EQ(to_text(to_number(d), base), oracle::to_text(d, base))
            << describe(d) << " base " << base;
      }
    }
    for (int i = 0; i < 60; ++i) {
      const Dec d = rnd.decimal(400, 60);
      ASSERT_EQ(to_text(to_number(d), base), oracle::to_text(d, base))
          << describe(d) << " base " << base;
    }
  }
}

// Refusing to print rests on this estimate, made before any text exists. It may exceed the real
// length but must not fall short of it, hence the one-sided comparison.
TEST(NumberTextOracle, LengthBoundHoldsTheText) {
  Random rnd(5);
  for (std::uint32_t base = 2; base <= 36; ++base) {
    for (int i = 0; i < 40; ++i) {
      const Number n = to_number(rnd.decimal(300, 80));
      ASSERT_LE(to_text(n, base).size(), text_length_bound(n, base));
    }
  }
}

TEST(NumberBase256Oracle, AgreesAtEveryScale) {
  Random rnd(256);
  for (std::uint32_t scale = 0; scale <= 5; ++scale) {
    // Goes one by one through 255 and 256 up to 1000, then in strides of 97 past 65536 = 256^2, so
    // values on both sides of two powers of 256 are met without walking all 70000.
    for (int v = -700; v <= 70000; v += (v < 1000 ? 1 : 97)) {
      for (std::uint32_t s = 0; s <= 3; ++s) {
        const Dec d{mpz_class(v), s};
        ASSERT_EQ(base256_codes(to_number(d), scale), oracle::base256_codes(d, scale))
            << describe(d) << " scale " << scale;
      }
    }
    for (int i = 0; i < 80; ++i) {
      const Dec d = rnd.decimal(300, 12);
      ASSERT_EQ(base256_codes(to_number(d), scale), oracle::base256_codes(d, scale))
          << describe(d) << " scale " << scale;
    }
  }
}

TEST(NumberArithmeticOracle, AddMultiplyDivideAgreeOnRandomOperands) {
  Random rnd(31337);
  for (int i = 0; i < 3000; ++i) {
    const Dec a = rnd.decimal(i < 2000 ? 40 : 600, 12);
    Dec b = rnd.decimal(i < 2000 ? 40 : 600, 12);
    SCOPED_TRACE(describe(a) + " " + describe(b));
    ASSERT_TRUE(same(Number::add(to_number(a), to_number(b)), oracle::add(a, b)));
    ASSERT_TRUE(same(Number::subtract(to_number(a), to_number(b)), oracle::add(a, Dec{-b.u, b.s})));
    ASSERT_TRUE(same(Number::multiply(to_number(a), to_number(b)), oracle::multiply(a, b)));
    // Replaced only here, after the sum, difference and product have been compared with a possible
    // zero operand; the divisions below need a nonzero divisor.
    if (sgn(b.u) == 0) b.u = 7;
    const auto k = static_cast<std::uint32_t>(rnd.below(15));
    const auto [q, r] = divide_with_remainder(to_number(a), to_number(b), k);
    const auto [oq, orem] = oracle::divide_with_remainder(a, b, k);
    ASSERT_TRUE(same(q, oq)) << "scale " << k;
    ASSERT_TRUE(same(r, orem)) << "scale " << k;
    // The single-result functions are held to the same pair as the combined one, so the three
    // cannot drift apart.
    ASSERT_TRUE(same(divide(to_number(a), to_number(b), k), oq));
    ASSERT_TRUE(same(remainder(to_number(a), to_number(b), k), orem));
  }
}

TEST(NumberArithmeticOracle, CompareEqualsAndHashAgreeWithTheValue) {
  Random rnd(99);
  for (int i = 0; i < 4000; ++i) {
    Dec a = rnd.decimal(30, 8);
    Dec b = rnd.decimal(30, 8);
    if (i % 3 == 0)
      b = oracle::rescale(a, static_cast<std::uint32_t>(rnd.below(12)));  // often equal
    // Raising both to the larger shift loses no digits, so comparing the unscaled integers then
    // compares the values: 15 at shift 1 against 150 at shift 2 becomes 150 against 150.
    const std::uint32_t t = std::max(a.s, b.s);
    const int expected = cmp(oracle::rescale(a, t).u, oracle::rescale(b, t).u);
    const Number na = to_number(a);
    const Number nb = to_number(b);
    SCOPED_TRACE(describe(a) + " " + describe(b));
    // Requires exactly -1, 0 or 1, where cmp promises only a sign.
    ASSERT_EQ(Number::compare(na, nb), (expected > 0) - (expected < 0));
    ASSERT_EQ(Number::equals(na, nb), expected == 0);
    // Equal values must hash alike even at different shifts. Unequal ones may collide, so nothing
    // is asked of them.
    if (expected == 0) {
      ASSERT_EQ(na.hash(), nb.hash());
    }
  }
}

TEST(NumberPowerOracle, AgreesWithSquareAndMultiply) {
  Random rnd(4);
  for (int x = -12; x <= 12; ++x) {
    for (std::uint32_t xs = 0; xs <= 2; ++xs) {
      for (int y = -9; y <= 40; ++y) {
        for (std::uint32_t ys = 0; ys <= 1; ++ys) {
          const Dec dx{mpz_class(x), xs};
          const Dec dy{mpz_class(y), ys};
          if (x == 0 && y < 0 && ys == 0) continue;  // refused by the command
          // Zero has no negative power. For an exponent with a shift, its value rescaled to shift
          // 0 decides whether the case is skipped.
          if (x == 0 && sgn(oracle::rescale(dy, 0).u) < 0) continue;
          for (std::uint32_t k : {0u, 3u, 9u}) {
            SCOPED_TRACE(describe(dx) + " ^ " + describe(dy) + " scale " + std::to_string(k));
            ASSERT_TRUE(same(power(to_number(dx), to_number(dy), k), oracle::power(dx, dy, k)));
          }
        }
      }
    }
  }
  for (int i = 0; i < 200; ++i) {
    const Dec dx = rnd.decimal(200, 5);
    // The exponents below go down to -100, which a zero base cannot take.
    if (sgn(dx.u) == 0) continue;
    // The draw is unsigned, so it is converted before 100 is taken off; otherwise a draw below 100
    // would wrap to a huge number. The unscaled exponent runs from -100 to 199.
    const Dec dy{mpz_class(static_cast<long>(rnd.below(300)) - 100),
                 static_cast<std::uint32_t>(rnd.below(3))};
    const auto k = static_cast<std::uint32_t>(rnd.below(30));
    SCOPED_TRACE(describe(dx) + " ^ " + describe(dy));
    ASSERT_TRUE(same(power(to_number(dx), to_number(dy), k), oracle::power(dx, dy, k)));
  }
}

TEST(NumberModularPowerOracle, AgreesOnEverySmallIntegerTriple) {
  for (int x = -13; x <= 13; ++x) {
    for (int y = 0; y <= 20; ++y) {
      // Bases and moduli of both signs pin the sign of the result as well as its size. Moduli 1
      // and -1 and the power 0^0 are among the triples.
      for (int m = -13; m <= 13; ++m) {
        if (m == 0) continue;
        const Dec dx{mpz_class(x), 0}, dy{mpz_class(y), 0}, dm{mpz_class(m), 0};
        ASSERT_TRUE(same(modular_power(to_number(dx), to_number(dy), to_number(dm)),
                         oracle::modular_power(dx, dy, dm)))
            << x << " " << y << " " << m;
      }
    }
  }
}

TEST(NumberModularPowerOracle, AgreesOnLargeAndFractionalOperands) {
  Random rnd(8);
  for (int i = 0; i < 300; ++i) {
    // Integers (the GMP path), with exponents of up to 300 bits.
    Dec x{rnd.integer(500), 0}, y{abs(rnd.integer(300)), 0}, m{rnd.integer(400), 0};
    if (sgn(m.u) == 0) m.u = -3;
    ASSERT_TRUE(same(modular_power(to_number(x), to_number(y), to_number(m)),
                     oracle::modular_power(x, y, m)))
        << describe(x) << " " << describe(y) << " " << describe(m);
  }
  // Exponents stay at 63 or less, since shifts that grow with each product make long ones
  // expensive. An unscaled 20 at shift 1 is the whole exponent 2.
  for (int i = 0; i < 300; ++i) {
    // Fraction digits somewhere (the loop with growing shifts); a whole
    // exponent with a shift is an integer path too.
    Dec x = rnd.decimal(30, 2), y{abs(rnd.integer(6)), static_cast<std::uint32_t>(rnd.below(2))},
        m = rnd.decimal(20, 2);
    if (sgn(m.u) == 0) m.u = 9;
    ASSERT_TRUE(same(modular_power(to_number(x), to_number(y), to_number(m)),
                     oracle::modular_power(x, y, m)))
        << describe(x) << " " << describe(y) << " " << describe(m);
  }
}

TEST(NumberSquareRootOracle, AgreesOnEveryIntegerUpTo20000AtScaleZero) {
  int above = 0;  // how often the guesses end one above the truncated root
  for (int v = 0; v <= 20000; ++v) {
    const Dec d{mpz_class(v), 0};
    const Number root = square_root(to_number(d), 0);
    ASSERT_TRUE(same(root, oracle::square_root(d, 0))) << v;
    // At scale zero the unscaled value is the root itself. For 3 the guesses end at 2, and 2 * 2 =
    // 4 exceeds 3; for 48 they end at 7, and 49 exceeds 48.
    if (v > 0 && root.unscaled() * root.unscaled() > v) ++above;
  }
  EXPECT_GT(above, 10);  // the table does contain the one-above cases (3, 48, ...)
}

TEST(NumberSquareRootOracle, AgreesOnFractionsAndScales) {
  Random rnd(12);
  for (int v = 1; v <= 400; ++v) {
    for (std::uint32_t s = 0; s <= 4; ++s) {
      // Scales run both below and above the shifts of the operand, so the number is taken with
      // more fraction digits than the root keeps and with fewer.
      for (std::uint32_t k = 0; k <= 6; ++k) {
        const Dec d{mpz_class(v), s};
        ASSERT_TRUE(same(square_root(to_number(d), k), oracle::square_root(d, k)))
            << describe(d) << " scale " << k;
      }
    }
  }
  for (int i = 0; i < 300; ++i) {
    Dec d = rnd.decimal(150, 20);
    // Negative numbers have no root here; a zero draw is kept.
    d.u = abs(d.u);
    const auto k = static_cast<std::uint32_t>(rnd.below(40));
    ASSERT_TRUE(same(square_root(to_number(d), k), oracle::square_root(d, k)))
        << describe(d) << " scale " << k;
  }
}

TEST(NumberSquareRootOracle, AgreesWhereTheWidenedNumberIsOneBelowASquare) {
  // N = r(r + 2): the only values where the path of the guesses decides
  // between r and r + 1. Built at several scales from n = N / 10^(2s - shift).
  Random rnd(3);
  int found_above = 0, found_exact = 0;
  for (int i = 0; i < 400; ++i) {
    // Adding 1 keeps r at 1 or more, as r = 0 would give N = 0 and no choice between two roots.
    const mpz_class r = abs(rnd.integer(i < 300 ? 40 : 200)) + 1;
    const mpz_class big_n = r * (r + 2);
    for (std::uint32_t k = 0; k <= 2; ++k) {
      // At scale k with shift 2k the widened number is the unscaled value.
      const Dec d{big_n, 2 * k};
      // With r = 3 and k = 1, N = 15 at shift 2 is .15, and the root at scale 1 has unscaled value
      // 3 or 4.
      const Number root = square_root(to_number(d), k);
      ASSERT_TRUE(same(root, oracle::square_root(d, k))) << describe(d) << " scale " << k;
      (root.unscaled() == r ? found_exact : found_above)++;
    }
  }
  // Both endings must occur; if every root fell on one side, agreement would say nothing about how
  // the choice is made.
  EXPECT_GT(found_above, 0);
  EXPECT_GT(found_exact, 0);
}

}  // namespace
}  // namespace kelvo
