// A Value's sixteen bytes: a number that fits a word lives in them, a bigger
// one is a block its copies share until one of them changes, a string is its
// shared text. Each form must give the same values as a GMP integer would,
// on both sides of the word's edges and through every copy and move.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "number/arithmetic.h"
#include "number/format.h"
#include "number/number.h"
#include "number/unscaled.h"
#include "state/registers.h"
#include "state/value.h"

namespace kelvo {
namespace {

// 2^63 - 1, the largest magnitude a word holds.
mpz_class max_word() { return mpz_class(static_cast<long>(INT64_MAX)); }

// What a value's text must be: the unscaled integer with the point put in
// by hand, so that no Number code decides what is expected.
std::string expected_text(const mpz_class& u, std::uint32_t shift) {
  const std::string digits = mpz_class(abs(u)).get_str();
  std::string text = sgn(u) < 0 ? "-" : "";
  if (shift == 0) return text + digits;
  if (digits.size() <= shift) return text + "." + std::string(shift - digits.size(), '0') + digits;
  return text + digits.substr(0, digits.size() - shift) + "." +
         digits.substr(digits.size() - shift);
}

::testing::AssertionResult holds(const Number& n, const mpz_class& u, std::uint32_t shift) {
  mpz_class got;
  mpz_set(got.get_mpz_t(), Unscaled(n).get());
  if (got == u && n.shift() == shift && to_text(n, 10) == expected_text(u, shift)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << to_text(n, 10) << " (shift " << n.shift() << "), expected " << expected_text(u, shift);
}

TEST(ValueForms, AValueIsTwoWordsAndALevelThree) {
  EXPECT_EQ(sizeof(Value), 16u);
  EXPECT_EQ(sizeof(Number), 16u);
  EXPECT_EQ(sizeof(OptionalValue), 16u);
  EXPECT_EQ(sizeof(RegisterLevel), 24u);
}

TEST(ValueForms, TheLargestAndSmallestWordsAreHeldInPlaceAtEveryScale) {
  const struct {
    mpz_class u;
    bool in_word;
  } cases[] = {
      {max_word(), true},
      {-max_word(), true},
      {max_word() + 1, false},
      {-max_word() - 1, false},  // the most negative word: its negation is no word
      {0, true},
  };
  for (const auto& c : cases) {
    for (const std::uint32_t shift : {0u, 100u}) {
      SCOPED_TRACE(c.u.get_str() + " at shift " + std::to_string(shift));
      const Number n(c.u, shift);
      EXPECT_EQ(n.held_small(), c.in_word);
      EXPECT_TRUE(holds(n, c.u, shift));
      EXPECT_TRUE(holds(n.negate(), -c.u, shift));
      EXPECT_EQ(n.sign(), sgn(c.u));
      EXPECT_EQ(n.bit_length(), sgn(c.u) == 0 ? 0 : mpz_sizeinbase(c.u.get_mpz_t(), 2));
      const Value v(n);
      EXPECT_TRUE(v.is_number());
      EXPECT_TRUE(holds(v.number(), c.u, shift));
    }
  }
}

// The four operations from words to a result one past a word, each as a
// new value and in place, and back.
TEST(ValueForms, AWordOverflowsIntoABlockAndComesBack) {
  const Number max = Number::from_word(INT64_MAX, 0);
  const Number min = Number::from_word(-INT64_MAX, 0);
  const Number one = Number::from_u32(1);
  const Number two = Number::from_u32(2);
  const struct {
    const char* name;
    Number result;
    mpz_class expected;
  } cases[] = {
      {"max + 1", Number::add(max, one), max_word() + 1},
      {"min - 1", Number::subtract(min, one), -max_word() - 1},
      {"min - max", Number::subtract(min, max), -2 * max_word()},
      {"max * 2", Number::multiply(max, two), 2 * max_word()},
      {"min * max", Number::multiply(min, max), -max_word() * max_word()},
      {"2 ^ 63", power(two, Number::from_u32(63), 0), max_word() + 1},
      {"-2 ^ 63", power(two.negate(), Number::from_u32(63), 0), -max_word() - 1},
      {"2 ^ 62 stays", power(two, Number::from_u32(62), 0), mpz_class(1) << 62},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(holds(c.result, c.expected, 0));
    EXPECT_EQ(c.result.held_small(), abs(c.expected) <= max_word());
  }

  Number sum = max;
  Number::add_to(sum, one);
  EXPECT_TRUE(holds(sum, max_word() + 1, 0));
  EXPECT_FALSE(sum.held_small());
  Number::subtract_from(sum, one);  // back into the word
  EXPECT_TRUE(holds(sum, max_word(), 0));
  EXPECT_TRUE(sum.held_small());

  Number difference = min;
  Number::subtract_from(difference, one);
  EXPECT_TRUE(holds(difference, -max_word() - 1, 0));
  EXPECT_FALSE(difference.held_small());

  Number product = max;
  Number::multiply_by(product, product);
  EXPECT_TRUE(holds(product, max_word() * max_word(), 0));
  Number::multiply_by(product, Number());
  EXPECT_TRUE(holds(product, 0, 0));
  EXPECT_TRUE(product.held_small());

  // At different shifts the word form is left when widening overflows.
  Number scaled = Number::from_word(INT64_MAX, 0);
  Number::add_to(scaled, Number::from_word(1, 2));
  EXPECT_TRUE(holds(scaled, max_word() * 100 + 1, 2));
}

TEST(ValueForms, ABigValueShrinksBackToAWord) {
  const mpz_class big = mpz_class(1) << 100;
  const struct {
    const char* name;
    void (*step)(Number&, const Number&);
    mpz_class operand;
    mpz_class expected;
  } cases[] = {
      {"difference", Number::subtract_from, big - 5, 5},
      {"sum", Number::add_to, -big + 12345, 12345},
      {"sum to zero", Number::add_to, -big, 0},
      {"product by zero", Number::multiply_by, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Number n(big, 0);
    ASSERT_FALSE(n.held_small());
    c.step(n, Number(c.operand, 0));
    EXPECT_TRUE(holds(n, c.expected, 0));
    EXPECT_TRUE(n.held_small());
  }
  // A quotient and a rescaled value that fit come out as words too.
  EXPECT_TRUE(divide(Number(big, 0), Number(big / 7, 0), 0).held_small());
  EXPECT_TRUE(Number(big, 28).rescale(0).held_small());
}

TEST(ValueForms, CopiesOfABigValueShareItUntilOneChanges) {
  const mpz_class big = (mpz_class(1) << 200) + 3;
  for (const bool in_place : {true, false}) {
    SCOPED_TRACE(in_place ? "in place" : "replaced");
    Number a(big, 4);
    Number b = a;
    Number c;
    c = b;
    EXPECT_EQ(&a.unscaled(), &b.unscaled());  // one integer for the three
    EXPECT_EQ(&a.unscaled(), &c.unscaled());
    if (in_place) {
      Number::add_to(b, Number::from_word(1, 4));
    } else {
      b = Number::add(b, Number::from_word(1, 4));
    }
    EXPECT_NE(&a.unscaled(), &b.unscaled());
    EXPECT_TRUE(holds(a, big, 4));
    EXPECT_TRUE(holds(b, big + 1, 4));
    EXPECT_TRUE(holds(c, big, 4));
    Number::multiply_by(c, c);  // the square of a shared value, alone
    EXPECT_TRUE(holds(c, big * big, 8));
    EXPECT_TRUE(holds(a, big, 4));
  }
  // A decimal form's copies share its digits, of either sign.
  const std::string digits(40, '7');
  const Number typed = Number::from_digits(digits, false, 3);
  ASSERT_TRUE(typed.held_decimal());
  const Number negated = typed.negate();
  EXPECT_EQ(typed.decimal(), negated.decimal());
  EXPECT_TRUE(holds(negated, -mpz_class(digits), 3));
  Number changed = negated;
  Number::add_to(changed, Number::from_word(-1, 3));
  EXPECT_TRUE(holds(changed, -mpz_class(digits) - 1, 3));
  EXPECT_TRUE(holds(negated, -mpz_class(digits), 3));
  EXPECT_TRUE(holds(typed, mpz_class(digits), 3));
}

TEST(ValueForms, AWordAskedForAsAGmpIntegerKeepsItsValue) {
  for (const std::int64_t w : {INT64_MAX, -INT64_MAX, std::int64_t{0}, std::int64_t{-42}}) {
    Number n = Number::from_word(w, 7);
    const Number copy = n;
    EXPECT_EQ(n.unscaled(), mpz_class(static_cast<long>(w)));
    EXPECT_EQ(Number::compare(n, copy), 0);
    Number::add_to(n, Number::from_word(w < 0 ? 1 : -1, 7));  // back in a word, where it fits
    EXPECT_TRUE(holds(n, mpz_class(static_cast<long>(w)) + (w < 0 ? 1 : -1), 7));
    EXPECT_TRUE(n.held_small());
  }
}

TEST(ValueForms, AStringIsSharedByItsCopiesAndMovesWithoutACopy) {
  Value s = Value::string("a macro");
  const std::string* bytes = s.shared_text().get();
  Value copy = s;
  EXPECT_TRUE(copy.is_string());
  EXPECT_EQ(copy.shared_text().get(), bytes);
  Value moved = std::move(copy);
  EXPECT_EQ(moved.shared_text().get(), bytes);
  EXPECT_EQ(moved.text(), "a macro");

  // Assignments between the forms, each way.
  Value v = Number::from_u32(5);
  v = s;
  EXPECT_TRUE(v.is_string());
  EXPECT_EQ(v.text(), "a macro");
  v = Value(Number((mpz_class(1) << 90), 0));
  EXPECT_TRUE(v.is_number());
  EXPECT_TRUE(holds(v.number(), mpz_class(1) << 90, 0));
  v = std::move(moved);
  EXPECT_EQ(v.shared_text().get(), bytes);
  v = Value::string("another");
  EXPECT_EQ(v.text(), "another");
  EXPECT_EQ(s.text(), "a macro");

  // A stack that grows moves its strings and numbers alike.
  std::vector<Value> stack;
  for (int i = 0; i < 1000; ++i) {
    if (i % 3 == 0) {
      stack.push_back(Value::string(std::to_string(i)));
    } else {
      stack.emplace_back(Number(mpz_class(i) << (i % 2 == 0 ? 100 : 0), 1));
    }
  }
  for (std::size_t i = 0; i < 1000; ++i) {
    if (i % 3 == 0) {
      ASSERT_EQ(stack[i].text(), std::to_string(i));
    } else {
      ASSERT_TRUE(holds(stack[i].number(),
                        mpz_class(static_cast<unsigned long>(i)) << (i % 2 == 0 ? 100 : 0), 1));
    }
  }
}

TEST(ValueForms, WhatAValueHoldsGrowsWithItsDigits) {
  EXPECT_EQ(Value(Number::from_word(INT64_MAX, 100)).bytes_held(), sizeof(Value));
  const std::size_t small = Value(Number(mpz_class(1) << 64, 0)).bytes_held();
  const std::size_t big = Value(Number(mpz_class(1) << 64000, 0)).bytes_held();
  EXPECT_GT(small, sizeof(Value));
  EXPECT_GE(big - small, 64000u / 8 - 16);
  EXPECT_LE(big, sizeof(Value) + 64 + 64000 / 8 + 64);  // the block and its limbs, little else
  const std::size_t typed =
      Value(Number::from_digits(std::string(1000, '9'), false, 0)).bytes_held();
  EXPECT_GE(typed, sizeof(Value) + 1000);
  EXPECT_GE(Value::string(std::string(500, 'x')).bytes_held(), sizeof(Value) + 500);
}

TEST(ValueForms, ALevelHoldsAValueOrNone) {
  OptionalValue none;
  EXPECT_FALSE(none);
  OptionalValue zero = Value(Number());
  EXPECT_TRUE(zero);
  OptionalValue text = Value::string("");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "");
  none = Value::string("now");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->text(), "now");
}

}  // namespace
}  // namespace kelvo
