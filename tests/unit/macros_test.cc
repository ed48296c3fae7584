/*
 * Runs programs containing `?`, the command that takes one line from the session's line reader and
 * runs it in the middle of the current program. Each table-driven test sets a scripted reader on a
 * fresh session, feeds it a program and compares the output and, by test, the stack, outcome or
 * number of reader calls. Commands placed after `?` act as the probe: their output shows whether
 * control came back from the line.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "io/line_reader.h"
#include "session.h"

namespace kelvo {
namespace {

using testing::Session;

// Hands out prepared lines; a line with a failure text gives its bytes and
// then reports that failure, as a read that breaks off does.
class ScriptedReader final : public LineReader {
 public:
  struct Line {
    std::string bytes;
    std::optional<std::string> failure;
  };
  explicit ScriptedReader(std::vector<Line> lines) : lines_(std::move(lines)) {}
  std::optional<std::string> read_line(std::string& line) override {
    ++calls;
    // Past the last scripted line this is success with nothing appended, so a surplus read looks
    // like an empty line; `calls`, raised first, still exposes it.
    if (next_ == lines_.size()) return std::nullopt;
    const Line& l = lines_[next_++];
    line += l.bytes;
    return l.failure;
  }
  std::optional<std::string> drop_rest_of_line() override {
    ++drops;
    return drop_failure;
  }
  int calls = 0;
  int drops = 0;
  std::optional<std::string> drop_failure;

 private:
  std::vector<Line> lines_;
  std::size_t next_ = 0;
};

TEST(ReadAndRun, ReadFailuresWarnWithoutTheProgramNameAndKeepTheBytesRead) {
  // The bad sequences break differently: C3 meets the line feed instead of a continuation byte, E2
  // 82 lacks its third byte, and F4 90 80 80 would be U+110000. The valid `5p` in front of the
  // first two must not print either. The closing 1 comes from the `1p` after `?`.
  const struct {
    const char* name;
    ScriptedReader::Line line;
    const char* output;
  } cases[] = {
      {"plain line", {"5p\n", std::nullopt}, "5\n1\n"},
      {"failure after some bytes",
       {"5p", "Input/output error (os error 5)"},
       "warning: error reading input: Input/output error (os error 5)\n5\n1\n"},
      {"failure before any byte",
       {"", "Is a directory (os error 21)"},
       "warning: error reading input: Is a directory (os error 21)\n1\n"},
      {"invalid UTF-8 is dropped whole",
       {"5p\xC3\n", std::nullopt},
       "warning: error reading input: stream did not contain valid UTF-8\n1\n"},
      {"a sequence cut short",
       {"5p\xE2\x82", std::nullopt},
       "warning: error reading input: stream did not contain valid UTF-8\n1\n"},
      {"past U+10FFFF",
       {"\xF4\x90\x80\x80", std::nullopt},
       "warning: error reading input: stream did not contain valid UTF-8\n1\n"},
      {"four-byte character kept",
       {"[\xF0\x9F\x98\x80]p\n", std::nullopt},
       "\xF0\x9F\x98\x80\n1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedReader reader({c.line});
    Session s("calc");
    // The state only borrows the reader, which is declared before the session so that it outlives
    // it.
    s.state.line_reader = &reader;
    s.feed("?1p");
    EXPECT_EQ(s.output(), c.output);
    EXPECT_EQ(reader.calls, 1);
  }
}

TEST(ReadAndRun, ALineLongerThanTheBoundIsReportedDroppedAndNeverRun) {
  constexpr std::size_t kMax = LineReader::kMaxLineBytes;
  const std::string too_long =
      "kelvo: input line too long (more than " + std::to_string(kMax) + " bytes); line dropped\n";
  // A line that would print 9 if it ran, padded by a comment (cheap to run)
  // to `n` bytes. `unfinished`: the reader stopped before the line feed, so
  // the rest of the line must be dropped.
  const auto line = [](std::size_t n, bool line_feed) {
    std::string l = "9p#";
    // One byte is held back for the line feed, so the total is exactly `n`; a very small `n` would
    // cut into `9p#`.
    l.resize(n - (line_feed ? 1 : 0), ' ');
    if (line_feed) l += '\n';
    return l;
  };
  const struct {
    const char* name;
    std::size_t bytes;
    bool line_feed;
    std::optional<std::string> failure, drop_failure;
    // Expected calls of drop_rest_of_line: 1 only where an overlong line came back with neither
    // line feed nor failure. After a line feed the line is already finished, and a drop would
    // reach into the next one.
    int drops;
    std::string output, stack;
  } cases[] = {
      {"exactly the bound, line feed included, runs", kMax, true, std::nullopt, std::nullopt, 0,
       "9\n1\n", "[9 1]"},
      {"one byte more, the line feed its last", kMax + 1, true, std::nullopt, std::nullopt, 0,
       too_long + "1\n", "[1]"},
      {"unfinished: the rest is dropped", kMax + 1, false, std::nullopt, std::nullopt, 1,
       too_long + "1\n", "[1]"},
      {"a failure while the rest is dropped warns after the error", kMax + 1, false, std::nullopt,
       "Input/output error (os error 5)", 1,
       too_long + "warning: error reading input: Input/output error (os error 5)\n1\n", "[1]"},
      {"a failure of the read itself leaves nothing to drop", kMax + 1, false,
       "Input/output error (os error 5)", std::nullopt, 0,
       too_long + "warning: error reading input: Input/output error (os error 5)\n1\n", "[1]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedReader reader({{line(c.bytes, c.line_feed), c.failure}});
    reader.drop_failure = c.drop_failure;
    Session s("kelvo");
    s.state.line_reader = &reader;
    const Outcome o = s.feed("?1p");
    EXPECT_EQ(o.kind, Outcome::Continue);
    EXPECT_EQ(s.output(), c.output);
    EXPECT_EQ(reader.drops, c.drops);
    // `p` leaves its value on the stack, so [9 1] shows that the line ran and [1] that none of it
    // did.
    EXPECT_EQ(s.stack(), c.stack);
  }
}

TEST(ReadAndRun, NoReaderMeansAnEmptyLine) {
  Session s;
  ASSERT_EQ(s.state.line_reader, nullptr);
  const Outcome o = s.feed("7?p");
  EXPECT_EQ(o.kind, Outcome::Continue);
  EXPECT_EQ(s.output(), "7\n");
}

// The line's run takes one off a Q count, plus one per tail replacement made in it; a macro
// entered by a plain `x` takes nothing. So 5Q reaches the top as 4, and 3Q below two macros as 2.
// With 2Q in a, a final `lax` uses up both levels and 7p runs; a line feed after it prevents the
// replacement and leaves 1. `q` keeps its 2.
TEST(ReadAndRun, TheLineIsANestedRunThatTakesOneLevelOffQ) {
  const struct {
    const char* line;
    const char* program;
    Outcome::Kind ends;
    std::uint32_t levels;
    const char* output;
  } cases[] = {
      {"1Q 6p\n", "?7p", Outcome::Continue, 0, "7\n"},
      {"2Q\n", "?7p", Outcome::QuitLevels, 1, ""},
      {"5Q\n", "?7p", Outcome::QuitLevels, 4, ""},
      {"q\n", "?7p", Outcome::Quit, 2, ""},
      // `?` last in a macro is still a run of its own, so 2Q leaves the macro too.
      {"2Q\n", "[8p?]x 7p", Outcome::QuitLevels, 1, "8\n"},
      {"3Q\n", "[[?]x 8p]x 7p", Outcome::QuitLevels, 2, ""},
      // A last line without a line feed may end by replacing its text...
      {"lax", "[2Q]sa ?7p", Outcome::Continue, 0, "7\n"},
      // ...but with its line feed, the line's last character is that.
      {"lax\n", "[2Q]sa ?7p", Outcome::QuitLevels, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " with " + c.line);
    ScriptedReader reader({{c.line, std::nullopt}});
    Session s;
    s.state.line_reader = &reader;
    const Outcome o = s.feed(c.program);
    EXPECT_EQ(o.kind, c.ends);
    // For Continue the table's 0 is a filler and is not compared.
    if (o.kind != Outcome::Continue) {
      EXPECT_EQ(o.levels, c.levels);
    }
    EXPECT_EQ(s.output(), c.output);
  }
}

}  // namespace
}  // namespace kelvo
