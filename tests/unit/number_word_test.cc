// The forms a Number is held in: a machine word, decimal digits (typed, or
// from a long division) and a GMP integer. Every operation must give what
// the literal algorithms of tests/oracle give in each form and on both
// sides of the word's edges, and a value must survive copies, moves and
// in-place changes whatever form it was in before.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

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

std::string show(const Dec& d) { return d.u.get_str() + "e-" + std::to_string(d.s); }

// Unscaled values around the edges of a signed 64-bit word and of the
// powers of ten the shifts widen by.
std::vector<mpz_class> edge_values() {
  const mpz_class w = mpz_class(1) << 63;
  std::vector<mpz_class> magnitudes = {0,
                                       1,
                                       7,
                                       10,
                                       999999999,
                                       mpz_class("922337203685477580"),  // (2^63 - 1) / 10
                                       mpz_class("999999999999999999"),
                                       mpz_class("1000000000000000000"),
                                       mpz_class(1) << 62,
                                       mpz_class("3037000499"),  // floor(sqrt(2^63))
                                       mpz_class("3037000500"),
                                       w - 2,
                                       w - 1,
                                       w,
                                       w + 1,
                                       mpz_class("9999999999999999999"),
                                       mpz_class("10000000000000000000"),
                                       mpz_class(1) << 64,
                                       mpz_class("123456789012345678901234567890")};
  std::vector<mpz_class> values;
  for (const mpz_class& m : magnitudes) {
    values.push_back(m);
    if (m != 0) values.push_back(-m);
  }
  return values;
}

TEST(NumberWord, HeldExactlyWhenTheValueFitsBelowTheMostNegativeWord) {
  const mpz_class w = mpz_class(1) << 63;
  EXPECT_TRUE(Number(w - 1, 0).held_small());
  EXPECT_TRUE(Number(-(w - 1), 3).held_small());
  EXPECT_FALSE(Number(-w, 0).held_small());  // would not negate in a word
  EXPECT_FALSE(Number(w, 0).held_small());
  EXPECT_TRUE(Number(mpz_class(0), 40).held_small());
}

TEST(NumberWord, ArithmeticAgreesWithTheLiteralAlgorithmsAroundTheEdges) {
  const std::vector<mpz_class> values = edge_values();
  const std::uint32_t shifts[] = {0, 1, 2, 18, 19, 25};
  std::vector<Dec> operands;
  for (const mpz_class& v : values) {
    for (const std::uint32_t s : shifts) operands.push_back(Dec{v, s});
  }
  std::mt19937_64 rnd(63);
  for (int i = 0; i < 20000; ++i) {
    const Dec& a = operands[rnd() % operands.size()];
    const Dec& b = operands[rnd() % operands.size()];
    SCOPED_TRACE(show(a) + " and " + show(b));
    const Number x(a.u, a.s);
    const Number y(b.u, b.s);
    const Dec minus_b{-b.u, b.s};
    ASSERT_TRUE(same(Number::add(x, y), oracle::add(a, b)));
    ASSERT_TRUE(same(Number::subtract(x, y), oracle::add(a, minus_b)));
    Number sum = x;
    Number::add_to(sum, y);
    ASSERT_TRUE(same(sum, oracle::add(a, b)));
    Number difference = x;
    Number::subtract_from(difference, y);
    ASSERT_TRUE(same(difference, oracle::add(a, minus_b)));
    ASSERT_TRUE(same(Number::multiply(x, y), oracle::multiply(a, b)));
    Number product = x;
    Number::multiply_by(product, y);
    ASSERT_TRUE(same(product, oracle::multiply(a, b)));
    Number square = x;
    Number::multiply_by(square, square);
    ASSERT_TRUE(same(square, oracle::multiply(a, a)));
    const Dec diff = oracle::add(a, minus_b);
    ASSERT_EQ(Number::compare(x, y), sgn(diff.u));
    ASSERT_EQ(Number::equals(x, y), diff.u == 0);
    if (diff.u == 0) {
      ASSERT_EQ(x.hash(), y.hash());
    }
    if (b.u != 0) {
      const std::uint32_t k = static_cast<std::uint32_t>(rnd() % 4) * 3;
      const auto [q, r] = oracle::divide_with_remainder(a, b, k);
      ASSERT_TRUE(same(divide(x, y, k), q));
      const auto both = divide_with_remainder(x, y, k);
      ASSERT_TRUE(same(both.first, q));
      ASSERT_TRUE(same(both.second, r));
    }
  }
}

TEST(NumberWord, QueriesAgreeWithTheGmpForm) {
  const std::uint32_t shifts[] = {0, 1, 3, 18, 19, 30};
  for (const mpz_class& v : edge_values()) {
    for (const std::uint32_t s : shifts) {
      const Dec d{v, s};
      SCOPED_TRACE(show(d));
      const Number n(v, s);
      const Dec whole = oracle::rescale(d, 0);
      EXPECT_EQ(n.sign(), sgn(v));
      EXPECT_EQ(n.bit_length(), v == 0 ? 0u : mpz_sizeinbase(v.get_mpz_t(), 2));
      EXPECT_EQ(n.is_whole(), oracle::rescale(whole, s).u == v);
      const std::optional<std::uint32_t> u32 = n.to_u32();
      if (whole.u >= 0 && whole.u <= mpz_class("4294967295")) {
        ASSERT_TRUE(u32.has_value());
        EXPECT_EQ(*u32, whole.u.get_ui());
      } else {
        EXPECT_FALSE(u32.has_value());
      }
      const std::optional<std::int32_t> i32 = n.to_i32();
      if (whole.u >= INT32_MIN && whole.u <= INT32_MAX) {
        ASSERT_TRUE(i32.has_value());
        EXPECT_EQ(*i32, whole.u.get_si());
      } else {
        EXPECT_FALSE(i32.has_value());
      }
      const std::optional<std::uint64_t> index = n.to_index();
      if (v >= 0 && n.is_whole() && whole.u <= mpz_class("18446744073709551615")) {
        ASSERT_TRUE(index.has_value());
        EXPECT_EQ(mpz_class(std::to_string(*index)), whole.u);
      } else {
        EXPECT_FALSE(index.has_value());
      }
      EXPECT_TRUE(same(n.negate(), Dec{-v, s}));
      for (const std::uint32_t t : {0u, 1u, 2u, 17u, 18u, 19u, 37u}) {
        EXPECT_TRUE(same(n.rescale(t), oracle::rescale(d, t))) << "to shift " << t;
      }
      EXPECT_EQ(to_text(n, 10), oracle::to_text(d, 10));
      EXPECT_EQ(to_text(n, 16), oracle::to_text(d, 16));
    }
  }
}

// Copies, moves and in-place sums between numbers in either form: a GMP
// integer kept as a cache or as spare storage must never show an old value.
TEST(NumberWord, ValuesSurviveCopiesMovesAndInPlaceChanges) {
  const std::vector<mpz_class> values = edge_values();
  std::mt19937_64 rnd(2026);
  std::vector<Number> pool(8);
  std::vector<Dec> expected(8);
  for (int step = 0; step < 40000; ++step) {
    const std::size_t i = rnd() % pool.size();
    const std::size_t j = rnd() % pool.size();
    switch (rnd() % 8) {
    case 0: {
      const mpz_class& v = values[rnd() % values.size()];
      const auto s = static_cast<std::uint32_t>(rnd() % 3);
      if (rnd() % 3 == 0 && v != 0) {
        // A long quotient, held as its digits.
        const Dec seven{7, 0};
        pool[i] = divide(Number(v, s), Number(7, 0), 70);
        expected[i] = oracle::divide_with_remainder(Dec{v, s}, seven, 70).first;
        // The long division takes a dividend in a word.
        ASSERT_EQ(pool[i].held_decimal(), Number(v, s).held_small()) << v.get_str();
      } else {
        pool[i] = Number(v, s);
        expected[i] = Dec{v, s};
      }
      break;
    }
    case 1:
      pool[i] = pool[j];
      expected[i] = expected[j];
      break;
    case 2:
      if (i != j) {
        pool[i] = std::move(pool[j]);
        expected[i] = expected[j];
        // A moved-from number is a zero, safe to read.
        ASSERT_TRUE(pool[j].is_zero()) << "step " << step;
        ASSERT_EQ(pool[j].unscaled(), 0) << "step " << step;
        pool[j] = Number();
        expected[j] = Dec{0, 0};
      }
      break;
    case 3: {
      Number moved(std::move(pool[i]));
      ASSERT_TRUE(pool[i].is_zero()) << "step " << step;
      pool[i] = moved;
      break;
    }
    case 4:
      Number::add_to(pool[i], pool[j]);
      expected[i] = oracle::add(expected[i], expected[j]);
      break;
    case 5:
      Number::subtract_from(pool[i], pool[j]);
      expected[i] = oracle::add(expected[i], Dec{-expected[j].u, expected[j].s});
      break;
    case 6:
      if (pool[i].bit_length() + pool[j].bit_length() < 400 &&
          pool[i].shift() + pool[j].shift() < 40) {
        Number::multiply_by(pool[i], pool[j]);
        expected[i] = oracle::multiply(expected[i], expected[j]);
      }
      break;
    default:
      // Reading the GMP form caches it; the next change must not keep it.
      ASSERT_EQ(pool[i].unscaled(), expected[i].u);
      break;
    }
    ASSERT_TRUE(same(pool[i], expected[i])) << "step " << step;
  }
}

std::string random_digits(std::mt19937_64& rnd, std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('0' + rnd() % 10);
  return text;
}

// Checks every query and a few operations of `n` against the literal value.
void expect_agrees(const Number& n, const Dec& d, std::mt19937_64& rnd) {
  ASSERT_TRUE(same(Number(n), d));  // a copy, before the cache is made
  EXPECT_EQ(n.sign(), sgn(d.u));
  EXPECT_EQ(to_text(n, 10), oracle::to_text(d, 10));
  EXPECT_GE(text_length_bound(n, 10), to_text(n, 10).size());
  EXPECT_GE(text_length_bound(n, 7), oracle::to_text(d, 7).size());
  EXPECT_EQ(n.is_whole(), oracle::rescale(oracle::rescale(d, 0), d.s).u == d.u);
  EXPECT_TRUE(same(n.negate(), Dec{-d.u, d.s}));
  EXPECT_EQ(to_text(n.negate(), 10), oracle::to_text(Dec{-d.u, d.s}, 10));
  ASSERT_TRUE(same(n, d));
  EXPECT_EQ(to_text(n, 16), oracle::to_text(d, 16));
  const Dec other{mpz_class(static_cast<long>(rnd() % 2000)) - 1000,
                  static_cast<std::uint32_t>(rnd() % 4)};
  EXPECT_TRUE(same(Number::add(n, Number(other.u, other.s)), oracle::add(d, other)));
  EXPECT_TRUE(same(Number::multiply(n, Number(other.u, other.s)), oracle::multiply(d, other)));
  const Number binary(d.u, d.s);
  EXPECT_EQ(Number::compare(n, binary), 0);
  EXPECT_EQ(n.hash(), binary.hash());
}

TEST(NumberDecimalForm, LongTypedNumbersKeepTheirDigitsAndAgree) {
  std::mt19937_64 rnd(19);
  for (int i = 0; i < 400; ++i) {
    std::string text = random_digits(rnd, 19 + rnd() % 120);
    if (i % 4 == 0) text.insert(0, rnd() % 5, '0');  // leading zeros
    if (i % 3 == 0)
      text.insert(text.begin() + static_cast<std::ptrdiff_t>(rnd() % (text.size() + 1)), '.');
    if (i % 11 == 0) text.append(rnd() % 30, '0');  // a whole fraction
    const bool negative = i % 2 == 1;
    SCOPED_TRACE(text);
    const Number n = type_number(text, 10, negative);
    const Dec d = oracle::enter(text, 10, negative);
    // Digits past the first 19 typed are kept as text; the shortest form
    // that holds the value is taken.
    const std::size_t significant = d.u == 0 ? 0 : mpz_class(abs(d.u)).get_str().size();
    const std::size_t typed_digits = text.size() - (text.find('.') == std::string::npos ? 0 : 1);
    EXPECT_EQ(n.held_decimal(), typed_digits > 19 && significant > 18);
    expect_agrees(n, d, rnd);
  }
  // All zeros, however many, is zero at its shift.
  std::string zeros(40, '0');
  zeros.append(".000");
  EXPECT_TRUE(same(type_number(zeros, 10, true), Dec{0, 3}));
  EXPECT_EQ(to_text(type_number(zeros, 10, true), 10), ".000");
}

TEST(NumberDecimalForm, LongDivisionAgreesWithTheLiteralQuotient) {
  std::mt19937_64 rnd(7);
  int decimal_quotients = 0;
  for (int i = 0; i < 3000; ++i) {
    // Dividends: words, long typed numbers, and quotients of an earlier
    // long division, each at a few shifts.
    Dec da;
    Number a;
    switch (i % 3) {
    case 0: {
      da = Dec{mpz_class(static_cast<long>(rnd() % 2000000)) - 1000000,
               static_cast<std::uint32_t>(rnd() % 5)};
      a = Number(da.u, da.s);
      break;
    }
    case 1: {
      std::string text = random_digits(rnd, 20 + rnd() % 80);
      if (i % 2 == 0)
        text.insert(text.begin() + static_cast<std::ptrdiff_t>(rnd() % text.size()), '.');
      const bool negative = rnd() % 2 == 0;
      a = type_number(text, 10, negative);
      da = oracle::enter(text, 10, negative);
      break;
    }
    default: {
      const Dec seed{mpz_class(static_cast<long>(rnd() % 1000)) + 1, 0};
      const Dec three{-3, 0};
      a = divide(Number(seed.u, seed.s), Number(three.u, three.s), 80);
      da = oracle::divide_with_remainder(seed, three, 80).first;
      break;
    }
    }
    // Divisors: words (some that widen past a word), at a few shifts.
    const std::uint64_t magnitudes[] = {
        1, 2, 3, 7, 10, 97, 1000003, 4294967311ull, 922337203685477580ull, 9223372036854775807ull};
    Dec db{mpz_class(std::to_string(magnitudes[rnd() % 10])),
           static_cast<std::uint32_t>(rnd() % 4)};
    if (rnd() % 2 == 0) db.u = -db.u;
    const std::uint32_t scales[] = {0, 1, 17, 18, 19, 36, 60, 100, 250};
    const std::uint32_t k = scales[rnd() % 9];
    SCOPED_TRACE(show(da) + " / " + show(db) + " at " + std::to_string(k));
    const Number q = divide(a, Number(db.u, db.s), k);
    const Dec dq = oracle::divide_with_remainder(da, db, k).first;
    if (q.held_decimal()) ++decimal_quotients;
    ASSERT_EQ(to_text(q, 10), oracle::to_text(dq, 10));  // from the digits
    ASSERT_TRUE(same(q, dq));                            // converted
    ASSERT_EQ(to_text(q, 10), oracle::to_text(dq, 10));  // with the cache
  }
  // The long division really ran for many of them.
  EXPECT_GT(decimal_quotients, 200);
}

}  // namespace
}  // namespace kelvo
