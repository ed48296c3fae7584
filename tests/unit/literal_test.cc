// The one rule of a number literal, as every reader of numbers sees it: an
// optional `_`, runs of digits (0-9 and A-F), at most one point.
#include "number/literal.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvo {
namespace {

// Writes down what the scanner shows it: s for the sign, [digits], . for
// the point.
struct Trace {
  std::string seen;
  void sign() { seen += 's'; }
  void point_at(const char*) { seen += '.'; }
  const char* digits(const char* p, const char* end) {
    const char* q = skip_digits(p, end);
    seen += '[' + std::string(p, q) + ']';
    return q;
  }
};

TEST(Literal, ReadsTheLongestLiteralAndShowsItsParts) {
  const struct {
    const char* text;
    LiteralStart start;
    std::size_t length;  // bytes taken
    const char* seen;
  } cases[] = {
      {"12 ", {}, 2, "[12]"},
      {"_12+", {}, 3, "s[12]"},
      {"1.50p", {}, 4, "[1].[50]"},
      {"1.2.3", {}, 3, "[1].[2]"},  // a second point ends it
      {".5", {}, 2, "[].[5]"},
      {"12.", {}, 3, "[12].[]"},
      {".", {}, 1, "[].[]"},
      {"_", {}, 1, "s[]"},
      {"__3", {}, 1, "s[]"},  // a sign only comes first
      {"3_4", {}, 1, "[3]"},
      {"A0F.C", {}, 5, "[A0F].[C]"},
      {"1a", {}, 1, "[1]"},  // lower case is a command
      {"G", {}, 0, "[]"},
      {"", {}, 0, "[]"},
      // The rest of a number being typed: no sign, and no second point.
      {"5.3", {false, true}, 1, "[5]"},
      {"5.3", {false, false}, 3, "[5].[3]"},
      {"_5", {false, false}, 0, "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    Trace trace;
    const char* end = scan_literal(text.data(), text.data() + text.size(), trace, c.start);
    EXPECT_EQ(static_cast<std::size_t>(end - text.data()), c.length);
    EXPECT_EQ(trace.seen, c.seen);
  }
}

TEST(Literal, DecimalDigitsStopAtTheFirstByteThatIsNone) {
  const struct {
    const char* text;
    std::size_t length;
    std::uint64_t value;
    char stop;
  } cases[] = {
      {"7 ", 1, 7, ' '},     {"12+", 2, 12, '+'},
      {"123.", 3, 123, '.'}, {"9A", 1, 9, 'A'},
      {"x", 0, 0, 'x'},      {"1234567890123456789,", 19, 1234567890123456789u, ','},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::uint64_t v = 0;
    unsigned stop = 0;
    const char* end = append_decimal_digits(c.text, v, stop);
    EXPECT_EQ(static_cast<std::size_t>(end - c.text), c.length);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(stop, static_cast<unsigned>(static_cast<unsigned char>(c.stop) - '0'));
  }
}

}  // namespace
}  // namespace kelvo
