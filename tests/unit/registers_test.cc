/*
 * Stores elements in a RegisterArray and reads them back as text, checking that an index counts by
 * its numeric value, however many zero fraction digits it is written with. Indexes are built by
 * index_of and lookups go through element, so a test can write at one shift and read at another.
 * Several tests watch whether elements land in the dense vector or outside it, and the last one
 * compares a long mixed run with a std::map.
 */
#include "state/registers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>

#include "number/format.h"

namespace kelvo {
namespace {

// `whole` written with `shift` fraction digits, all zero: 7 with shift 3 is 7.000.
Number index_of(const mpz_class& whole, std::uint32_t shift = 0) {
  // A Number is built from an integer and its count of fraction digits, so 7 at shift 3 becomes 7
  // * 1000 = 7000 with shift 3.
  mpz_class scale;
  mpz_ui_pow_ui(scale.get_mpz_t(), 10, shift);
  return Number(whole * scale, shift);
}
Number index_of(std::uint64_t whole, std::uint32_t shift = 0) {
  return index_of(mpz_class(static_cast<unsigned long>(whole)), shift);
}

// The text of a found element, or "-" when there is none.
std::string element(const RegisterArray& a, const Number& i) {
  // Null means an absent element. No test stores the string "-", so that text can't be mistaken
  // for a value.
  const Value* v = a.find(i);
  if (v == nullptr) return "-";
  return v->is_string() ? std::string(v->text()) : to_text(v->number(), 10);
}

TEST(RegisterArray, EmptyFindsNothing) {
  RegisterArray a;
  EXPECT_EQ(element(a, index_of(0)), "-");
  EXPECT_EQ(element(a, index_of(mpz_class("340282366920938463463374607431768211456"))), "-");
  EXPECT_EQ(a.size(), 0u);
}

TEST(RegisterArray, EqualValuesAreOneIndexWhereverTheyAreKept) {
  const struct {
    const char* name;
    mpz_class whole;
  } cases[] = {
      {"first slot", 0},
      {"inside the vector's first growth", 5},
      {"far past the vector", 1'000'000'000},
      {"past the vector's limit", 1u << 23},
      {"largest machine index", mpz_class("18446744073709551615")},
      {"past 64 bits", mpz_class("18446744073709551616")},
      {"far past 64 bits", mpz_class("123456789012345678901234567890")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RegisterArray a;
    a.store(index_of(c.whole, 0), Value::string("plain"));
    EXPECT_EQ(element(a, index_of(c.whole, 3)), "plain");
    a.store(index_of(c.whole, 5), Value::string("replaced"));
    EXPECT_EQ(element(a, index_of(c.whole, 0)), "replaced");
    EXPECT_EQ(element(a, index_of(c.whole, 1)), "replaced");
    // The next whole number must stay absent; for the largest machine index, that neighbour is the
    // first value past 64 bits.
    EXPECT_EQ(element(a, index_of(c.whole + 1, 0)), "-");
    EXPECT_EQ(a.size(), 1u);
  }
}

TEST(RegisterArray, AnAscendingFillStaysInTheVector) {
  RegisterArray a;
  for (std::uint32_t i = 0; i < 100'000; ++i) a.store(index_of(i), Value(Number::from_u32(i * 2)));
  EXPECT_EQ(a.size(), 100'000u);
  EXPECT_GE(a.dense_slots(), 100'000u);
  // Growth may leave spare slots, but fewer than one for each element stored.
  EXPECT_LT(a.dense_slots(), 200'000u);
  for (std::uint32_t i : {0u, 1u, 65'535u, 65'536u, 99'999u}) {
    EXPECT_EQ(element(a, index_of(i, 2)), std::to_string(i * 2));
  }
  EXPECT_EQ(element(a, index_of(100'000)), "-");
}

TEST(RegisterArray, AFarIndexDoesNotGrowTheVector) {
  RegisterArray a;
  a.store(index_of(4'000'000'000u), Value::string("far"));
  a.store(index_of(3'000'000u), Value::string("near the limit"));
  EXPECT_EQ(a.dense_slots(), 0u);
  EXPECT_EQ(element(a, index_of(4'000'000'000u)), "far");
  EXPECT_EQ(element(a, index_of(3'000'000u)), "near the limit");
}

TEST(RegisterArray, AGrowingVectorTakesOverTheIndexesItReaches) {
  RegisterArray a;
  a.store(index_of(300), Value::string("early"));  // too far for the vector yet
  ASSERT_EQ(a.dense_slots(), 0u);
  // Skipping 300 leaves "early" as its only store. The loop adds 999 elements, so a total of 1000
  // shows that the takeover neither lost nor doubled it.
  for (std::uint32_t i = 0; i < 1000; ++i) {
    if (i != 300) a.store(index_of(i), Value(Number::from_u32(i)));
  }
  ASSERT_GT(a.dense_slots(), 300u);
  EXPECT_EQ(element(a, index_of(300)), "early");
  EXPECT_EQ(a.size(), 1000u);
  // A copy left behind outside the vector would show here as the old text or a larger size.
  a.store(index_of(300, 2), Value::string("later"));
  EXPECT_EQ(element(a, index_of(300)), "later");
  EXPECT_EQ(a.size(), 1000u);
}

// Against an ordered map of the whole-number values, on indexes that mix the
// vector's range, its edge, the map's range and values past 64 bits, each
// written with a random count of zero fraction digits.
TEST(RegisterArray, AgreesWithAnOrderedMapOnMixedIndexes) {
  std::mt19937_64 rng(20240611);
  RegisterArray a;
  std::map<mpz_class, std::uint32_t> oracle;
  // The explicit return type makes each branch an mpz_class, though case 3 returns a GMP
  // expression and the others an unsigned long. Case 3 runs from 18446744073709551610 to
  // 18446744073709551621, crossing 2^64 on the way; the default runs from kDenseLimit - 4 to
  // kDenseLimit + 3.
  auto pick = [&]() -> mpz_class {
    switch (rng() % 5) {
    case 0: return static_cast<unsigned long>(rng() % 200);
    case 1: return static_cast<unsigned long>(rng() % 5000);
    case 2: return static_cast<unsigned long>(rng() % 100'000'000);
    case 3: return mpz_class("18446744073709551610") + static_cast<unsigned long>(rng() % 12);
    default: return static_cast<unsigned long>(RegisterArray::kDenseLimit - 4 + rng() % 8);
    }
  };
  for (std::uint32_t step = 0; step < 20'000; ++step) {
    const mpz_class whole = pick();
    const auto shift = static_cast<std::uint32_t>(rng() % 4);
    if (rng() % 3 == 0) {
      // find leaves the oracle unchanged on a miss; operator[] would insert the index and spoil
      // the size comparison at the end.
      const auto it = oracle.find(whole);
      const std::string want = it == oracle.end() ? "-" : std::to_string(it->second);
      ASSERT_EQ(element(a, index_of(whole, shift)), want) << whole.get_str() << " at step " << step;
    } else {
      a.store(index_of(whole, shift), Value(Number::from_u32(step)));
      oracle[whole] = step;
    }
  }
  EXPECT_EQ(a.size(), oracle.size());
  for (const auto& [whole, step] : oracle) {
    ASSERT_EQ(element(a, index_of(whole)), std::to_string(step)) << whole.get_str();
  }
}

}  // namespace
}  // namespace kelvo
