// Numbers held in a machine word: every operation must give what the
// literal algorithms of tests/oracle give, on both sides of the word's
// edges (where a result stops fitting and the GMP form takes over), and a
// value must survive copies, moves and in-place changes whatever form it
// was in before.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "number/number.h"
#include "oracle/literal.h"

namespace kelvo {
namespace {

using oracle::Dec;

::testing::AssertionResult same(const Number& n, const Dec& d) {
  if (n.unscaled() == d.u && n.shift() == d.s) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << n.unscaled().get_str() << " shift "
                                       << n.shift() << ", literal " << d.u.get_str() << " shift "
                                       << d.s;
}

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
    const Dec diff = oracle::add(a, minus_b);
    ASSERT_EQ(Number::compare(x, y), sgn(diff.u));
    ASSERT_EQ(Number::equals(x, y), diff.u == 0);
    if (diff.u == 0) {
      ASSERT_EQ(x.hash(), y.hash());
    }
    if (b.u != 0) {
      const std::uint32_t k = static_cast<std::uint32_t>(rnd() % 4) * 3;
      const auto [q, r] = oracle::divide_with_remainder(a, b, k);
      ASSERT_TRUE(same(Number::divide(x, y, k), q));
      const auto both = Number::divide_with_remainder(x, y, k);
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
      EXPECT_EQ(n.to_text(10), oracle::to_text(d, 10));
      EXPECT_EQ(n.to_text(16), oracle::to_text(d, 16));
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
    switch (rnd() % 7) {
    case 0: {
      const mpz_class& v = values[rnd() % values.size()];
      const auto s = static_cast<std::uint32_t>(rnd() % 3);
      pool[i] = Number(v, s);
      expected[i] = Dec{v, s};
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
        pool[j] = Number();  // a moved-from number is only ever assigned
        expected[j] = Dec{0, 0};
      }
      break;
    case 3: {
      Number moved(std::move(pool[i]));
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
    default:
      // Reading the GMP form caches it; the next change must not keep it.
      ASSERT_EQ(pool[i].unscaled(), expected[i].u);
      break;
    }
    ASSERT_TRUE(same(pool[i], expected[i])) << "step " << step;
  }
}

}  // namespace
}  // namespace kelvo
