// Number entry against the literal algorithm of tests/oracle: its
// machine-word path around the word's bounds in every base, and digit runs
// taken at once against one digit at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "number/entry.h"
#include "number/number.h"
#include "number_checks.h"
#include "oracle/literal.h"

namespace kelvo {
namespace {

using testing::same;
using testing::type_into;

TEST(NumberEntryWordPath, AgreesAroundTheMachineWordInEveryBase) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::mt19937_64 rnd(4242);
  for (std::uint32_t base = 2; base <= 16; ++base) {
    for (std::size_t n = 1; n <= 24; ++n) {
      // Largest digits of the base, largest face values (which overflow a
      // word soonest), random ones, and each with a point.
      for (int variant = 0; variant < 6; ++variant) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) {
          switch (variant % 3) {
          case 0: text += kDigits[base - 1]; break;
          case 1: text += 'F'; break;
          default: text += kDigits[rnd() % 16]; break;
          }
        }
        if (variant >= 3)
          text.insert(text.begin() + static_cast<std::ptrdiff_t>(rnd() % (n + 1)), '.');
        const bool negative = (rnd() & 1) != 0;
        SCOPED_TRACE(text + " base " + std::to_string(base));
        NumberEntry e;
        ASSERT_TRUE(same(type_into(e, text, base, negative), oracle::enter(text, base, negative)));
      }
    }
  }
}

TEST(NumberEntryWordPath, WordBoundaryValuesAndReuse) {
  struct Case {
    const char* text;
    std::uint32_t base;
    const char* value;
  };
  const Case cases[] = {
      {"18446744073709551615", 10, "18446744073709551615"},
      {"18446744073709551616", 10, "18446744073709551616"},
      {"9999999999999999999", 10, "9999999999999999999"},
      {"FFFFFFFFFFFFFFFF", 16, "18446744073709551615"},
      {"10000000000000000", 16, "18446744073709551616"},
      {"FFFFFFFFFFFFFFFFF", 16, "295147905179352825855"},
      {"FFFFFFFFFFFFFFFFFFF", 10, "16666666666666666665"},
      {"0000000000000000000000007", 10, "7"},
  };
  // One entry for all of them: what one number leaves must not leak into
  // the next (the scanner keeps a single entry for the whole session).
  NumberEntry e;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Number n = type_into(e, c.text, c.base, false);
    EXPECT_EQ(n.unscaled().get_str(), c.value);
    EXPECT_EQ(n.shift(), 0u);
    EXPECT_TRUE(same(n, oracle::enter(c.text, c.base, false)));
  }
}

TEST(NumberEntryDigitRuns, AgreeWithOneDigitAtATime) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::mt19937_64 rnd(77);
  for (int i = 0; i < 3000; ++i) {
    const std::uint32_t base = 2 + static_cast<std::uint32_t>(rnd() % 15);
    const std::size_t n = 1 + rnd() % 45;  // across the 19 digits kept without text
    std::string text;
    for (std::size_t k = 0; k < n; ++k) text += kDigits[rnd() % 16];
    if (rnd() % 2 != 0)
      text.insert(text.begin() + static_cast<std::ptrdiff_t>(rnd() % (n + 1)), '.');
    const bool negative = rnd() % 3 == 0;
    SCOPED_TRACE(text + " base " + std::to_string(base));
    NumberEntry e;
    if (negative) e.set_negative();
    // Runs of random length between the points, as a macro text splits them.
    std::size_t k = 0;
    while (k < text.size()) {
      if (text[k] == '.') {
        e.add_point();
        ++k;
        continue;
      }
      std::size_t end = k;
      while (end < text.size() && text[end] != '.' && end - k < 1 + rnd() % 25) ++end;
      e.add_digit_chars(text.data() + k, end - k);
      k = end;
    }
    const Number got = *e.finish(base);
    const oracle::Dec want = oracle::enter(text, base, negative);
    ASSERT_EQ(got.unscaled(), want.u);
    ASSERT_EQ(got.shift(), want.s);
  }
}

}  // namespace
}  // namespace kelvo
