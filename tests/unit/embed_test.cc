#include "kelvo/kelvo.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace kelvo {
namespace {

TEST(Embedded, EvaluatesTextLikeOneInputOfTheProgram) {
  const struct {
    const char* text;
    FeedEnd end;
    const char* output;
  } cases[] = {
      {"2 3+p", FeedEnd::Done, "5\n"},
      {"2k 1 3/p", FeedEnd::Done, ".33\n"},
      // Errors are lines among the results, with the name, and do not stop.
      {"1 0/ p a", FeedEnd::Done, "calc: divide by zero\n0\ncalc: 'a' (0141) unimplemented\n"},
      // A partial last line is delivered when feed returns.
      {"7n", FeedEnd::Done, "7"},
      // UTF-8 is decoded: one character in the string, one unimplemented.
      {"[\xC3\xA9]p \xC3\xA9", FeedEnd::Done, "\xC3\xA9\ncalc: '\xC3\xA9' (0351) unimplemented\n"},
      {"[[x]p]x", FeedEnd::Done, "x\n"},
      {"1pQ 2p", FeedEnd::LeftInput, "1\n"},
      {"[1Q]x 2p", FeedEnd::LeftInput, ""},
      {"[ok]p\xC3(p", FeedEnd::BadInput,
       "ok\ncalc: error reading from input: unable to parse [195, 40] as UTF-8: "
       "invalid utf-8 sequence of 1 bytes from index 0\n"},
      {"3p q 4p", FeedEnd::Quit, "3\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Embedded calc("calc");
    EXPECT_EQ(calc.feed(c.text), c.end);
    EXPECT_EQ(calc.take_output(), c.output);
    EXPECT_EQ(calc.take_output(), "");
  }
}

TEST(Embedded, StateCarriesFromOneFeedToTheNext) {
  Embedded calc;
  EXPECT_EQ(calc.feed("[ab"), FeedEnd::Done);
  EXPECT_EQ(calc.feed("c]p 12"), FeedEnd::Done);
  EXPECT_EQ(calc.feed("34p 16o 255p"), FeedEnd::Done);
  EXPECT_EQ(calc.take_output(), "abc\n1234\nFF\n");
  // A Q ends only that text; the next one is evaluated.
  EXPECT_EQ(calc.feed("1Q 5p"), FeedEnd::LeftInput);
  EXPECT_EQ(calc.feed("5p"), FeedEnd::Done);
  EXPECT_EQ(calc.take_output(), "5\n");
  EXPECT_FALSE(calc.finished());
}

TEST(Embedded, BadBytesDoNotFinishTheCalculator) {
  Embedded calc;
  EXPECT_EQ(calc.feed("\x80"), FeedEnd::BadInput);
  EXPECT_FALSE(calc.finished());
  EXPECT_EQ(calc.feed("6p"), FeedEnd::Done);
  EXPECT_EQ(calc.take_output(),
            "kelvo: error reading from input: unable to parse [128] as UTF-8: "
            "invalid utf-8 sequence of 1 bytes from index 0\n6\n");
}

TEST(Embedded, AQuitFinishesTheCalculator) {
  Embedded calc;
  EXPECT_EQ(calc.feed("[q]x 1p"), FeedEnd::Quit);
  EXPECT_TRUE(calc.finished());
  EXPECT_EQ(calc.feed("2p"), FeedEnd::Quit);
  EXPECT_EQ(calc.take_output(), "");
  EXPECT_EQ(calc.depth(), 0u);
}

TEST(Embedded, StackIsShownTopFirstInTheOutputBase) {
  Embedded calc;
  EXPECT_TRUE(calc.stack().empty());
  calc.feed("1.50 [hi] _255 16o");
  const std::vector<StackItem> hex = {{false, "-FF"}, {true, "hi"}, {false, "1.80"}};
  EXPECT_EQ(calc.stack(), hex);
  EXPECT_EQ(calc.depth(), 3u);
  // Reading the stack changes nothing.
  calc.feed("Ao f");
  EXPECT_EQ(calc.take_output(), "-255\nhi\n1.50\n");
  // Above 36 there is no number text; the stack is shown in base ten.
  calc.feed("37o");
  const std::vector<StackItem> ten = {{false, "-255"}, {true, "hi"}, {false, "1.50"}};
  EXPECT_EQ(calc.stack(), ten);
}

TEST(Embedded, OutputHandlerReceivesEveryDelivery) {
  std::vector<std::string> pieces;
  Embedded calc([&pieces](std::string_view bytes) { pieces.emplace_back(bytes); }, "app");
  calc.feed("1p 2n");
  // The finished line at once, the partial one when feed returns.
  EXPECT_EQ(pieces, (std::vector<std::string>{"1\n", "2"}));
  pieces.clear();
  calc.feed("c p");
  EXPECT_EQ(pieces, (std::vector<std::string>{"app: stack empty\n"}));
  EXPECT_EQ(calc.take_output(), "");
}

TEST(Embedded, QuestionMarkReadsFromTheLineSource) {
  Embedded calc;
  // Without a source the line is empty.
  calc.feed("?1p");
  EXPECT_EQ(calc.take_output(), "1\n");
  std::deque<std::string> lines = {"5p\n", "1Q 6p\n"};
  calc.set_line_source([&lines]() -> std::optional<std::string> {
    if (lines.empty()) return std::nullopt;
    std::string line = lines.front();
    lines.pop_front();
    return line;
  });
  // The line runs as a macro; its 1Q leaves the line only.
  EXPECT_EQ(calc.feed("? ? 7p ?8p"), FeedEnd::Done);
  EXPECT_EQ(calc.take_output(), "5\n7\n8\n");
  EXPECT_TRUE(lines.empty());
}

TEST(Embedded, MovesKeepTheState) {
  Embedded a("calc");
  a.feed("42");
  a.feed(" ");
  Embedded b(std::move(a));
  b.feed("p");
  EXPECT_EQ(b.take_output(), "42\n");
  Embedded c;
  c = std::move(b);
  c.feed("1+p");
  EXPECT_EQ(c.take_output(), "43\n");
}

}  // namespace
}  // namespace kelvo
