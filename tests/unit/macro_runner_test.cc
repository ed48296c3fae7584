#include <gtest/gtest.h>

#include <string>

#include "session.h"

namespace kelvo {
namespace {

using testing::Session;

struct RunCase {
  const char* program;
  Outcome::Kind ends;    // how the input ends
  std::uint32_t levels;  // the count that reaches the top level
  const char* output;
};

// Quit counts shrink only by the tail count of each run they leave: never by
// one per level.
TEST(MacroRunner, QuitCountsShrinkByTailReplacementsOnly) {
  const RunCase cases[] = {
      {"q 1p", Outcome::Quit, 2, ""},
      {"[q]x 1p", Outcome::Quit, 2, ""},
      {"[[[q]x 2p]x 3p]x 1p", Outcome::Quit, 2, ""},
      // a holds q, b holds lax: at the top level only one replacement happens.
      {"[q]sa [lax]sb lbx 1p", Outcome::Quit, 1, ""},
      // Inside a macro, lbx -> lax -> q is two replacements: the count is used up.
      {"[q]sa [lax]sb [lbx]x 1p", Outcome::Continue, 0, "1\n"},
      {"[1Q]x 5p", Outcome::QuitLevels, 1, ""},
      {"[[1Q]x]x 5p", Outcome::Continue, 0, "5\n"},
      {"[[[2Q]x 7p]x 8p]x 9p", Outcome::QuitLevels, 2, ""},
      {"[[3Q]x]x 5p", Outcome::QuitLevels, 2, ""},
      {"[[[3Q]x]x]x 5p", Outcome::QuitLevels, 1, ""},
      {"[[[[3Q]x]x]x]x 5p", Outcome::Continue, 0, "5\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    Session s;
    const Outcome o = s.feed(c.program);
    EXPECT_EQ(o.kind, c.ends);
    if (c.ends != Outcome::Continue) {
      EXPECT_EQ(o.levels, c.levels);
    }
    EXPECT_EQ(s.output(), c.output);
  }
}

TEST(MacroRunner, ErrorsInsideAMacroDoNotStopIt) {
  Session s;
  EXPECT_EQ(s.feed("[pp[done]p]x").kind, Outcome::Continue);
  EXPECT_EQ(s.output(), "calc: stack empty\ncalc: stack empty\ndone\n");
}

TEST(MacroRunner, OpenStateFlowsBackIntoTheCaller) {
  // A number left open by the macro takes the caller's digits; a comment it
  // opens swallows the rest of the caller's line.
  Session s;
  s.feed("[12]x3p [#c]x 5p\n6p");
  EXPECT_EQ(s.output(), "123\n6\n");
  EXPECT_EQ(s.stack(), "[123 6]");
}

TEST(MacroRunner, EmptyTextDoesNothing) {
  Session s;
  EXPECT_EQ(s.feed("[]x").kind, Outcome::Continue);
  EXPECT_EQ(s.stack(), "[]");
  EXPECT_EQ(s.output(), "");
}

TEST(MacroRunner, ANewRunForgetsAPendingCommand) {
  Session s;
  s.feed("s");
  ASSERT_EQ(s.scanner().pending(), U's');
  const Outcome o = s.interpreter.run_macro(Outcome::run_macro(make_text("[x]")));
  EXPECT_EQ(o.kind, Outcome::Continue);
  EXPECT_EQ(s.stack(), "[\"x\"]");  // "[" started a string instead of naming a register
}

TEST(MacroRunner, TailReplacementKeepsOneFrameForever) {
  // A countdown that calls itself last: a million passes would need a
  // million frames without tail replacement; the quit after it must see the
  // replacement count of that one frame.
  Session s;
  s.feed("[1- d 0<a]sa 1000000 lax p");
  EXPECT_EQ(s.output(), "0\n");
}

}  // namespace
}  // namespace kelvo
