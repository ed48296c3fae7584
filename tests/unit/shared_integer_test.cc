#include "integer/shared_integer.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <utility>

namespace kelvo {
namespace {

using integer::SharedInteger;

mpz_class big(const char* digits) { return mpz_class(digits, 10); }

const char* const kValue = "123456789012345678901234567890123456789";

SharedInteger holding(const mpz_class& v) {
  SharedInteger s;
  s.emplace(v);
  return s;
}

TEST(SharedInteger, CopiesShareUntilOneWrites) {
  SharedInteger a = holding(big(kValue));
  SharedInteger b = a;
  SharedInteger c;
  c = b;
  EXPECT_EQ(a.holders(), 3u);
  EXPECT_EQ(&*a, &*c);

  // own() keeps the value but makes it private to the writer.
  mpz_class& mine = b.own();
  EXPECT_EQ(mine, big(kValue));
  mine += 1;
  EXPECT_EQ(*a, big(kValue));
  EXPECT_EQ(*c, big(kValue));
  EXPECT_EQ(*b, big(kValue) + 1);
  EXPECT_EQ(a.holders(), 2u);
  EXPECT_EQ(b.holders(), 1u);

  // A lone holder writes in place: the same integer, no copy.
  const mpz_class* before = &*b;
  b.own() *= 2;
  EXPECT_EQ(&*b, before);
  EXPECT_EQ(*b, (big(kValue) + 1) * 2);
}

TEST(SharedInteger, ReplacingAValueLeavesTheOtherHoldersAlone) {
  // Each way of replacing the value: the shared one must not change, and a
  // lone holder reuses its own integer.
  struct Case {
    const char* name;
    void (*replace)(SharedInteger&, const mpz_class&);
  };
  const Case cases[] = {
      {"spare", [](SharedInteger& s, const mpz_class& v) { s.spare() = v; }},
      {"emplace copy", [](SharedInteger& s, const mpz_class& v) { s.emplace(v); }},
      {"emplace move",
       [](SharedInteger& s, const mpz_class& v) {
         mpz_class moved = v;
         s.emplace(std::move(moved));
       }},
  };
  const mpz_class replacement = big("-98765432109876543210987654321");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedInteger a = holding(big(kValue));
    SharedInteger b = a;
    c.replace(b, replacement);
    EXPECT_EQ(*a, big(kValue));
    EXPECT_EQ(*b, replacement);
    EXPECT_NE(&*a, &*b);
    EXPECT_EQ(a.holders(), 1u);

    const mpz_class* before = &*b;
    c.replace(b, replacement + 7);
    EXPECT_EQ(&*b, before);
    EXPECT_EQ(*b, replacement + 7);
  }
}

TEST(SharedInteger, MovesAndResetsPassOrDropOneShare) {
  SharedInteger a = holding(big(kValue));
  SharedInteger b = a;
  SharedInteger moved = std::move(b);
  EXPECT_FALSE(b);  // NOLINT(bugprone-use-after-move): a moved-from handle is empty
  EXPECT_EQ(a.holders(), 2u);
  moved.reset();
  EXPECT_FALSE(moved);
  EXPECT_EQ(a.holders(), 1u);
  SharedInteger empty;
  EXPECT_EQ(empty.own(), 0);  // an empty handle writes into a fresh zero
  EXPECT_EQ(empty.holders(), 1u);
  a.swap(empty);
  EXPECT_EQ(*a, 0);
  EXPECT_EQ(*empty, big(kValue));
}

}  // namespace
}  // namespace kelvo
