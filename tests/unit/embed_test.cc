#include "kelvo/kelvo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <stdexcept>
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

TEST(Embedded, AfterBadBytesWhatWasOpenIsDroppedAndFurtherTextRuns) {
  const struct {
    const char* bad;    // its bad bytes come while the scanner holds this open
    const char* after;  // fed next, then `f`
    const char* output;
  } cases[] = {
      {"[caf\xE9]p", "3p", "3\n3\n"},    // a string: it is not pushed
      {"[a[b\xFF]]", "[c]p", "c\nc\n"},  // a nested one
      {"12\xFF", "3p", "3\n3\n"},        // a number: it is not pushed
      {"12 _\xFF", "3p", "3\n3\n12\n"},  // a sign without digits
      {"#note\xFF", "3p", "3\n3\n"},     // a comment: it ends
      {"5 s\xFF", "7", "7\n5\n"},        // `s` waiting for its register
      // `!`: the `<` is a plain one, 2 < 1 fails and no register is looked up
      // (the negated one would fire and find register a empty).
      {"1 2 !\xFF", "<a", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bad);
    Embedded calc;
    EXPECT_EQ(calc.feed(c.bad), FeedEnd::BadInput);
    EXPECT_NE(calc.take_output().find("error reading from input"), std::string::npos);
    EXPECT_EQ(calc.feed(c.after), FeedEnd::Done);
    calc.feed("f");
    EXPECT_EQ(calc.take_output(), c.output);
    // A later quit is a quit, not a character of a string.
    EXPECT_EQ(calc.feed("q"), FeedEnd::Quit);
    EXPECT_TRUE(calc.finished());
  }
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

TEST(EmbeddedTyped, NumbersFromDecimalTextKeepTheirScaleAndExactInteger) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  const struct {
    const char* decimal;
    const char* text;
    std::uint32_t scale;
    std::optional<std::int64_t> integer;
  } cases[] = {
      {"12", "12", 0, 12},
      {"-1.50", "-1.50", 2, std::nullopt},
      {"_7", "-7", 0, -7},
      {"3.00", "3.00", 2, 3},  // whole, so exact
      {".5", ".5", 1, std::nullopt},
      {"0.000", ".000", 3, 0},
      {"3.", "3", 0, 3},  // a point without digits adds no scale
      {"007", "7", 0, 7},
      {"-0", "0", 0, 0},
      {"9223372036854775807", "9223372036854775807", 0, kMax},
      {"9223372036854775808", "9223372036854775808", 0, std::nullopt},
      {"-9223372036854775808", "-9223372036854775808", 0, kMin},
      {"-9223372036854775809", "-9223372036854775809", 0, std::nullopt},
      {"-9223372036854775808.000", "-9223372036854775808.000", 3, kMin},
      {"123456789012345678901234567890.5", "123456789012345678901234567890.5", 1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.decimal);
    const Item item = Item::number(c.decimal);
    EXPECT_TRUE(item.is_number());
    EXPECT_EQ(item.text(), c.text);
    EXPECT_EQ(item.scale(), c.scale);
    EXPECT_EQ(item.integer(), c.integer);

    // Pushed, it is the number the calculator prints, and read back it is
    // the same item.
    Embedded calc;
    calc.push_number(c.decimal);
    EXPECT_EQ(calc.top(), item);
    calc.feed("p");
    EXPECT_EQ(calc.take_output(), std::string(c.text) + "\n");
    calc.push(item);
    EXPECT_EQ(calc.pop(), item);
    EXPECT_EQ(calc.pop(), item);
    EXPECT_EQ(calc.depth(), 0u);
  }
}

TEST(EmbeddedTyped, TextThatIsNoDecimalNumberIsRefused) {
  for (const char* bad : {"", "-", "_", ".", "-.", "1.2.3", "1e5", " 1", "1 ", "A", "1-", "--1",
                          "+1", "0x10", "1,5"}) {
    SCOPED_TRACE(bad);
    Embedded calc;
    EXPECT_THROW(calc.push_number(bad), std::invalid_argument);
    EXPECT_THROW(Item::number(bad), std::invalid_argument);
    EXPECT_EQ(calc.depth(), 0u);
  }
  // The refusal quotes the text as given.
  Embedded calc;
  try {
    calc.push_number("1.2.3");
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "kelvo: not a decimal number: \"1.2.3\"");
  }
}

TEST(EmbeddedTyped, MachineIntegersArePushedExactly) {
  for (const std::int64_t v :
       {std::int64_t{0}, std::int64_t{-1}, std::int64_t{255},
        std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
    SCOPED_TRACE(v);
    Embedded calc;
    calc.push_number(v);
    const std::optional<Item> top = calc.top();
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->integer(), v);
    EXPECT_EQ(top->text(), std::to_string(v));
    EXPECT_EQ(*top, Item::number(v));
    EXPECT_EQ(*top, Item::number(std::to_string(v)));
    calc.feed("p");
    EXPECT_EQ(calc.take_output(), std::to_string(v) + "\n");
  }
  // Arithmetic past the word works on what was pushed.
  Embedded calc;
  calc.push_number(std::numeric_limits<std::int64_t>::max());
  calc.push_number(1);
  calc.feed("+");
  EXPECT_EQ(calc.pop()->integer(), std::nullopt);
  calc.push_number(std::numeric_limits<std::int64_t>::min());
  calc.feed("_1*");
  EXPECT_EQ(calc.top()->text(), "9223372036854775808");
}

TEST(EmbeddedTyped, StringsAreAnyBytes) {
  Embedded calc;
  const std::string bytes("a\0b]\xFF", 5);
  calc.push_string(bytes);
  calc.push(Item::string("1p"));
  EXPECT_EQ(calc.stack(), (std::vector<StackItem>{{true, "1p"}, {true, bytes}}));
  // A string pushed runs as a macro like any other.
  calc.feed("x");
  EXPECT_EQ(calc.take_output(), "1\n");
  EXPECT_EQ(calc.pop(), Item::number(1));
  const std::optional<Item> top = calc.pop();
  ASSERT_TRUE(top.has_value());
  EXPECT_TRUE(top->is_string());
  EXPECT_EQ(top->text(), bytes);
  EXPECT_EQ(top->scale(), 0u);
  EXPECT_EQ(top->integer(), std::nullopt);
  // A string is never equal to a number of the same text.
  EXPECT_NE(Item::string("5"), Item::number(5));
}

TEST(EmbeddedTyped, TopAndPopOfAnEmptyStackAreNone) {
  Embedded calc;
  EXPECT_EQ(calc.top(), std::nullopt);
  EXPECT_EQ(calc.pop(), std::nullopt);
  calc.feed("1 2");
  calc.end_input();
  EXPECT_EQ(calc.pop()->integer(), 2);
  EXPECT_EQ(calc.top()->integer(), 1);
  EXPECT_EQ(calc.depth(), 1u);
  EXPECT_EQ(calc.take_output(), "");
}

TEST(EmbeddedTyped, TypedValuesAreInBaseTenWhateverTheBases) {
  Embedded calc;
  calc.set_input_base(16);
  calc.push_number("10");  // decimal text is never read in the input base
  calc.feed("10 ");        // but typed text is
  EXPECT_EQ(calc.pop()->integer(), 16);
  EXPECT_EQ(calc.pop()->integer(), 10);
  calc.set_output_base(16);
  calc.push_number("-255.5");
  EXPECT_EQ(calc.top()->text(), "-255.5");
  EXPECT_EQ(calc.stack().front().text, "-FF.8");
}

TEST(EmbeddedTyped, ParametersAreReadAndSetLikeTheirCommands) {
  Embedded calc;
  EXPECT_EQ(calc.scale(), 0u);
  EXPECT_EQ(calc.input_base(), 10u);
  EXPECT_EQ(calc.output_base(), 10u);

  calc.set_scale(5);
  calc.feed("1 3/p");
  EXPECT_EQ(calc.take_output(), ".33333\n");
  calc.feed("2k 20o 7i");
  EXPECT_EQ(calc.scale(), 2u);
  EXPECT_EQ(calc.input_base(), 7u);
  EXPECT_EQ(calc.output_base(), 20u);
  calc.set_scale(std::numeric_limits<std::uint32_t>::max());
  calc.feed("K");
  EXPECT_EQ(calc.pop()->integer(), std::numeric_limits<std::uint32_t>::max());

  // Bases outside what `i` and `o` accept are refused and change nothing.
  for (const std::uint32_t bad : {0u, 1u, 17u, 100u}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(calc.set_input_base(bad), std::invalid_argument);
  }
  EXPECT_EQ(calc.input_base(), 7u);
  calc.set_input_base(2);
  calc.set_input_base(16);
  EXPECT_EQ(calc.input_base(), 16u);
  EXPECT_THROW(calc.set_output_base(0), std::invalid_argument);
  EXPECT_THROW(calc.set_output_base(1), std::invalid_argument);
  EXPECT_EQ(calc.output_base(), 20u);
  // The refusal names the range and the base refused.
  const auto refusal = [](auto&& set) -> std::string {
    try {
      set();
    } catch (const std::invalid_argument& e) {
      return e.what();
    }
    return "nothing thrown";
  };
  EXPECT_EQ(refusal([&] { calc.set_input_base(17); }),
            "kelvo: input base must be from 2 to 16, not 17");
  EXPECT_EQ(refusal([&] { calc.set_output_base(1); }),
            "kelvo: output base must be 2 or more, not 1");
  // Above 36 is a base `o` takes too; numbers then have no text to print.
  calc.set_output_base(37);
  calc.feed("Ap");
  EXPECT_EQ(calc.take_output(), "kelvo: output base above 36 is not supported\n");
  calc.set_output_base(2);
  calc.feed("p");
  EXPECT_EQ(calc.take_output(), "1010\n");
}

TEST(EmbeddedTyped, RegistersAreReadAndWrittenAsLoadAndStoreDo) {
  Embedded calc;
  EXPECT_EQ(calc.register_value('a'), std::nullopt);
  calc.set_register('a', Item::number("2.5"));
  calc.set_register('m', Item::string("la 2*n"));
  calc.feed("lmx");
  EXPECT_EQ(calc.take_output(), "5.0");
  EXPECT_EQ(calc.depth(), 0u);  // setting a register leaves the stack alone

  calc.feed("7sb [x]Sb");
  EXPECT_EQ(calc.register_value('b'), Item::string("x"));  // the top level
  calc.feed("Lb");
  EXPECT_EQ(calc.register_value('b'), Item::number(7));
  // A level pushed with no value (an array store alone) has none to read.
  calc.feed("1 0:c");
  EXPECT_EQ(calc.register_value('c'), std::nullopt);

  // As `s`, a store replaces the top level's value and drops its array.
  calc.feed("[elem] 0:d 4sd [kept]Sd");
  calc.set_register('d', Item::number(9));
  calc.feed("0;dp ld p Ld ld p");
  EXPECT_EQ(calc.take_output(), "0\n9\n4\n");

  // Names are bytes: the register typed as é (U+00E9) is register 0xE9.
  calc.feed("[latin]s\xC3\xA9");
  EXPECT_EQ(calc.register_value(0xE9), Item::string("latin"));
  calc.set_register(255, Item::number(-1));
  calc.feed("l\xC3\xBFp");
  EXPECT_EQ(calc.take_output(), "-1\n");
}

TEST(EmbeddedTyped, TypedCallsLeaveWhatFeedLeftOpen) {
  Embedded calc;
  calc.feed("12");
  calc.push_number(5);
  calc.feed("3 f");
  // The 5 went under the number being typed, which went on.
  EXPECT_EQ(calc.take_output(), "123\n5\n");
}

TEST(EmbeddedErrors, FeedCountsTheDiagnosticsItReported) {
  const struct {
    const char* text;
    FeedEnd end;
    std::size_t errors;
  } cases[] = {
      {"2 3+p", FeedEnd::Done, 0},
      {"p", FeedEnd::Done, 1},
      {"1 0/ 1 0% a", FeedEnd::Done, 3},
      {"2 2.5^", FeedEnd::Done, 1},  // a warning is a diagnostic too
      {"[p]x 1 [p]x", FeedEnd::Done, 1},
      {"p 1Q p", FeedEnd::LeftInput, 1},
      {"p \x80", FeedEnd::BadInput, 2},
      {"p q p", FeedEnd::Quit, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Embedded calc;
    const FeedResult r = calc.feed(c.text);
    EXPECT_EQ(r.end, c.end);
    EXPECT_EQ(r.errors, c.errors);
    // The result still reads as the FeedEnd it carries.
    const FeedEnd end = calc.finished() ? FeedEnd::Quit : r;
    EXPECT_EQ(end, c.end);
  }
  // Each call counts its own.
  Embedded calc;
  EXPECT_EQ(calc.feed("p").errors, 1u);
  EXPECT_EQ(calc.feed("p p").errors, 2u);
  EXPECT_EQ(calc.feed("1p").errors, 0u);
  calc.feed("q");
  EXPECT_EQ(calc.feed("p").errors, 0u);  // finished: nothing evaluated
}

TEST(EmbeddedErrors, AHandlerTakesEachDiagnosticApartFromTheOutput) {
  std::vector<Error> seen;
  Embedded calc("calc");
  calc.set_error_handler([&seen](const Error& e) { seen.push_back(e); });
  const FeedResult r = calc.feed("1p 0/ 2p a 2.5^p [x]v 1 s\xC4\xAC \x80");
  EXPECT_EQ(r.end, FeedEnd::BadInput);
  EXPECT_EQ(r.errors, seen.size());
  // The output holds the results only.
  EXPECT_EQ(calc.take_output(), "1\n2\n4\n");
  const std::vector<std::pair<ErrorCode, std::string>> expected = {
      {ErrorCode::DivideByZero, "divide by zero"},
      {ErrorCode::Unimplemented, "'a' (0141) unimplemented"},
      {ErrorCode::ScaleInExponent, "warning: non-zero scale in exponent"},
      {ErrorCode::RootOfString, "square root of nonnumeric attempted"},
      {ErrorCode::InvalidRegister, "invalid register '\xC4\xAC' (300); must be in range 0 - 255"},
      {ErrorCode::InputFailed,
       "error reading from input: unable to parse [128] as UTF-8: "
       "invalid utf-8 sequence of 1 bytes from index 0"},
  };
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].code, expected[i].first);
    EXPECT_EQ(seen[i].text, expected[i].second);
  }

  // The lines of `?` are reported to the handler as well.
  seen.clear();
  calc.set_line_source([]() -> std::optional<std::string> { return std::string("\xC3\n"); });
  EXPECT_EQ(calc.feed("?").errors, 1u);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].code, ErrorCode::LineNotUtf8);

  // Without a handler the lines are in the output again.
  seen.clear();
  calc.set_error_handler(nullptr);
  EXPECT_EQ(calc.feed("c p").errors, 1u);
  EXPECT_EQ(calc.take_output(), "calc: stack empty\n");
  EXPECT_TRUE(seen.empty());
}

TEST(EmbeddedInput, SuccessiveFeedsContinueOneInputUntilItEnds) {
  const struct {
    const char* first;
    const char* second;
    const char* continued;  // f's output when the second text continues the first
    const char* ended;      // and when end_input came between them
  } cases[] = {
      {"0", "17 +f", "kelvo: stack empty\n17\n", "17\n"},
      {"0", "17f", "17\n", "17\n0\n"},
      {"1.", "5f", "1.5\n", "5\n1\n"},
      {"_", "5f", "-5\n", "5\n0\n"},
      {"[ab", "]f", "ab\n", "kelvo: ']' (0135) unimplemented\nab\n"},
      {"[a[b", "]]f", "a[b]\n",
       "kelvo: ']' (0135) unimplemented\nkelvo: ']' (0135) unimplemented\na[b]\n"},
      // The comment goes on into the next text, unless the input ended.
      {"12#note", "3f", "", "3\n12\n"},
      {"12#note", "\n3f", "123\n", "3\n12\n"},
      {"4 s", "f", "", "4\n"},
      {"", "8f", "8\n", "8\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " | " + c.second);
    Embedded continued;
    continued.feed(c.first);
    continued.feed(c.second);
    EXPECT_EQ(continued.take_output(), c.continued);

    Embedded ended;
    ended.feed(c.first);
    ended.end_input();
    EXPECT_EQ(ended.take_output(), "");
    ended.feed(c.second);
    EXPECT_EQ(ended.take_output(), c.ended);
  }
  // Ending an input that is already complete changes nothing, and a call
  // after a quit has nothing to do either.
  Embedded calc;
  calc.feed("1 2 ");
  calc.end_input();
  calc.end_input();
  EXPECT_EQ(calc.depth(), 2u);
}

}  // namespace
}  // namespace kelvo
