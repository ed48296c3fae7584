// Size refusals: what is refused, with which text, and that the stack is
// left exactly as it was.
#include <gtest/gtest.h>

#include <string>

#include "number/format.h"
#include "number/limits.h"
#include "session.h"

namespace kelvo {
namespace {

using testing::Session;

// Output is compared whole, so a second error line or a stray print fails a case as surely as a
// wrong text. The refusals come at different points: 0.1 to the 4294967296 would need a shift one
// above the 32-bit maximum, while 0.1 to the 1000000000 is accepted and the sum or difference
// after it is what gets refused, leaving both operands and a depth of 2.
TEST(NumberLimits, RefusedCommandsLeaveTheStackAndReportOneLine) {
  const struct {
    const char* input;
    const char* stack;
    const char* output;
    std::size_t depth;
  } cases[] = {
      {"9 9999999999^", "[9 9999999999]", "calc: number too large\n", 2},
      {"0.1 4294967296^", "[.1 4294967296]", "calc: result shift too large\n", 2},
      {"2 _4294967295^", "[2 -4294967295]", "calc: number too large\n", 2},
      {"4294967295k 1 3/", "[1 3]", "calc: number too large\n", 2},
      {"4294967295k 1 3%", "[1 3]", "calc: number too large\n", 2},
      {"4294967295k 1 3~", "[1 3]", "calc: number too large\n", 2},
      {"3000000000k 2v", "[2]", "calc: number too large\n", 1},
      {"0.1 1000000000^ 1+", nullptr, "calc: number too large\n", 2},
      {"0.1 1000000000^ 1r-", nullptr, "calc: number too large\n", 2},
      {"2.0 4000000000 7|", "[2.0 4000000000 7]", "calc: number too large\n", 3},
      {"4294967295k 0 1/ 0k p", nullptr, "calc: number too large\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Session s;
    s.feed(c.input);
    s.feed(" ");
    EXPECT_EQ(s.output(), c.output);
    EXPECT_EQ(s.state.depth(), c.depth);
    // Values too long to show (nullptr) are checked by depth alone.
    if (c.stack != nullptr) {
      EXPECT_EQ(s.stack(), c.stack);
    }
  }
}

TEST(NumberLimits, LegitimateBigWorkIsAccepted) {
  Session s;
  s.feed("2 1000000^ 100000k 2v 0k 10 10000000^ d ");
  ASSERT_EQ(s.state.depth(), 4u);
  // The check is called by itself, so the product of 20000001 digits is not computed here; a false
  // result means no refusal.
  EXPECT_FALSE(limits::check_multiply(s.state.stack[2].number(), s.state.stack[3].number()));
  EXPECT_EQ(s.output(), "");
  // Index 1 is the root of 2, above 2^1000000 at the bottom. Its shift is the scale in force when
  // it was taken, and the later 0k leaves it alone.
  EXPECT_EQ(s.state.stack[1].number().shift(), 100000u);
  EXPECT_EQ(to_text(s.state.stack[1].number(), 10).substr(0, 12), "1.4142135623");
}

TEST(NumberLimits, TheCostlyRootIsRefusedAndTheCheapOneOfTheSameKindIsNot) {
  // (10^k + 1)^2 - 1 = r(r + 2) with r = 10^k: the path of the guesses decides.
  Session s;
  s.feed("10 30^ 1+ d* 1- v ");
  EXPECT_EQ(s.stack(), "[1000000000000000000000000000000]");
  Session big;
  big.feed("10 100000^ 1+ d* 1- v ");
  EXPECT_EQ(big.output(), "calc: square root too costly\n");
  // The argument stays on the stack; with 200001 digits it is checked by depth, not by text.
  EXPECT_EQ(big.state.depth(), 1u);
}

}  // namespace
}  // namespace kelvo
