// The shortcuts of the scanner (digits, points and blanks taken without a
// result; digit runs taken at once by the macro runner and by the byte-stream
// loop) against the plain per-character path.
#include <gtest/gtest.h>

#include <string>

#include "engine/interpreter.h"
#include "io/utf8.h"
#include "session.h"

namespace kelvo {
namespace {

using testing::Session;

// Everything a later character can observe.
std::string state_of(const Session& s) {
  return "out=" + s.output() + " " + testing::state_dump(s.interpreter);
}

// Each character handed to the character path on its own: the reference.
void feed_each(Session& s, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Outcome o = s.interpreter.feed(utf8_decode(text, i));
    if (o.kind == Outcome::RunMacro) s.interpreter.run_macro(o);
  }
}

TEST(ScannerShortcuts, ALiteralRunDoesWhatItsCharactersDo) {
  const char* const prefixes[] = {"",  "12", "1.", "1.5", "_",   "_7",  "!",   "s", "l",
                                  "<", "[",  "[1", "#",   "# 1", "3 !", "16i", "A"};
  const char* const texts[] = {"0",    "7 ", "9A", "F.F", ".",  "..", "1.2.3", ".5.",
                               "12_3", " 1", "\n", "G",   "a1", "+",  "_5",    "#1"};
  int taken = 0;
  for (const char* prefix : prefixes) {
    for (const std::string text : texts) {
      SCOPED_TRACE(std::string("after \"") + prefix + "\" comes \"" + text + "\"");
      Session plain;
      plain.feed(prefix);
      feed_each(plain, text);
      Session quick;
      quick.feed(prefix);
      const char* const begin = text.data();
      const char* const end = begin + text.size();
      const char* const rest =
          InterpreterProbe::scanner(quick.interpreter).take_literal_run(begin, end);
      if (rest != begin) ++taken;
      feed_each(quick, std::string_view(rest, static_cast<std::size_t>(end - rest)));
      EXPECT_EQ(state_of(quick), state_of(plain));
      // What follows sees the same number, the same pending command.
      plain.feed("9 xf\n]f");
      quick.feed("9 xf\n]f");
      EXPECT_EQ(state_of(quick), state_of(plain));
    }
  }
  EXPECT_GT(taken, 50);  // the runs were taken, not only refused
}

TEST(ScannerShortcuts, ARunIsTakenOnlyWhereNumberEntryWouldSeeIt) {
  const struct {
    const char* before;
    const char* text;
    std::size_t taken;
  } cases[] = {
      {"", "5", 1},    {"", "12.50 ", 5}, {"", ".", 1},       {"", "1.2.3", 3},
      {"1.", ".", 0},  // a second point starts a new number: the scanner does that
      {"1.", "5.", 1}, {"", "_5", 0},     {"", "9A+", 2},     {"s", "5", 0},  // a register name
      {"[", "5", 0},   {"#", "5", 0},     {"!", "5", 0},      {"", " 5", 0},
      {"", "G", 0},    {"", "a", 0},      {"12#c\n", "3", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " then " + c.text);
    Session s;
    s.feed(c.before);
    const std::string before = state_of(s);
    const std::string text = c.text;
    const char* const rest = InterpreterProbe::scanner(s.interpreter)
                                 .take_literal_run(text.data(), text.data() + text.size());
    EXPECT_EQ(static_cast<std::size_t>(rest - text.data()), c.taken);
    if (c.taken == 0) {
      EXPECT_EQ(state_of(s), before);  // refused: nothing touched
    }
  }
}

// Three ways to run one program text: character by character through the
// scanner (the reference), as a byte stream (tokens, and literal runs where
// they decline), and as a macro (its tokens, or its characters).
struct Runs {
  std::string plain, stream, macro;
};

Runs run_three_ways(const std::string& program) {
  Runs r;
  Session plain;
  feed_each(plain, program + " f");
  r.plain = plain.output() + plain.stack();

  Session stream;
  const std::string text = program + " f";  // TextBytes keeps a view of it
  TextBytes bytes(text);
  (void)stream.interpreter.evaluate(bytes);
  r.stream = stream.output() + stream.stack();

  Session macro;
  macro.feed("[" + program + "]x f");
  r.macro = macro.output() + macro.stack();
  return r;
}

TEST(ScannerShortcuts, ProgramsRunAlikeWithAndWithoutShortcuts) {
  const char* const programs[] = {
      "12 34+p",
      "1.5 2.25*p 7.",
      "_12.5 3-p _ p",
      "16i FF.8 p A.C p",
      "ABC p F0F0 1+p",
      "1.2.3 f",
      "10 s1 l1p 20 S2 L2 p",  // digits after s S l L are register names
      "5 3>a 5 3!>a 1 2=b",    // conditionals on empty registers
      "12#c 34\n+p",
      "1 !5 6 p",  // a refused command swallows the line
      "123456789012345678901234567890 1+p",
      "1234567890123456789 0+p 12345678901234567890 0+p",
      "1.234567890123456789012345 1*p",
      "2k 1 3/p 0.000000000000000000001 1+p",
      "1\t2\r3\n4 ++ +p",
      "1[2 3]4 f",
      "9 d* dd**p",
      "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 z p",
      "\xC3\xA9 5 p",  // a character that is not ASCII
  };
  for (const char* program : programs) {
    SCOPED_TRACE(program);
    const Runs r = run_three_ways(program);
    EXPECT_EQ(r.stream, r.plain);
    EXPECT_EQ(r.macro, r.plain);
  }
}

TEST(ScannerShortcuts, ALoopOfTypedNumbersCountsAlike) {
  // Digit runs at the start, middle and end of a macro that replaces itself.
  const Runs r = run_three_ways("0sn [ln 1+ sn 10 100+ 110- + ln 25>a]sa 0 lax ln p");
  EXPECT_EQ(r.plain, "25\n25\n0\n[0 25]");  // p, then f (25 over the 0 that + kept)
  EXPECT_EQ(r.stream, r.plain);
  EXPECT_EQ(r.macro, r.plain);
}

}  // namespace
}  // namespace kelvo
