// The typed calls of the library: integers of every type, the checked
// setters, text in a base, reset, the version, the error codes, and what a
// handler may call.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "embed/error_code.h"
#include "kelvo/kelvo.h"

namespace kelvo {
namespace {

/// The text of what `call` threw as std::invalid_argument.
template <class Call>
std::string refusal(Call call) {
  // Copies the message into a string before the exception object goes away. An exception of
  // another type is not caught here and fails the test, while a call that throws nothing yields a
  // text that no expected message equals, so a missing refusal shows up as a plain mismatch.
  try {
    call();
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "nothing thrown";
}

// T is deduced from the argument, so the overload or conversion tried is the one for that exact
// integer type. The value takes two routes, push_number and Item::number, and both must meet the
// Item parsed from its decimal text. A new calculator prints in base 10, which is why p must give
// the same text. `integer` is nullopt where the value does not fit std::int64_t.
template <class T>
void expect_pushed_exactly(T value, const std::string& text, std::optional<std::int64_t> integer) {
  SCOPED_TRACE(text);
  Embedded calc;
  calc.push_number(value);
  const Item item = Item::number(value);
  EXPECT_EQ(item.text(), text);
  EXPECT_EQ(item.integer(), integer);
  EXPECT_EQ(item, Item::number(text));
  EXPECT_EQ(calc.top(), item);
  calc.feed("p");
  EXPECT_EQ(calc.take_output(), text + "\n");
}

// The narrow types sit at their bounds, where a wrong conversion shows: 65535 read as a signed
// 16-bit value would be -1, and 255 as a signed byte would also be -1.
TEST(EmbeddedIntegers, EveryIntegerTypeIsPushedExactly) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  expect_pushed_exactly(-7, "-7", -7);
  expect_pushed_exactly(7u, "7", 7);
  expect_pushed_exactly(short{-300}, "-300", -300);
  expect_pushed_exactly(static_cast<unsigned short>(65535), "65535", 65535);
  // The 8-bit types are usually character types to the compiler, yet here they must be taken as
  // numbers and not as characters.
  expect_pushed_exactly(std::int8_t{-128}, "-128", -128);
  expect_pushed_exactly(std::uint8_t{255}, "255", 255);
  expect_pushed_exactly(-1L, "-1", -1);
  expect_pushed_exactly(std::numeric_limits<unsigned>::max(), "4294967295", 4294967295);
  expect_pushed_exactly(std::numeric_limits<long long>::max(), "9223372036854775807",
                        std::numeric_limits<std::int64_t>::max());
  // The minimum has no positive counterpart in its own type, so code that negates it to get the
  // digits would overflow.
  expect_pushed_exactly(std::numeric_limits<long long>::min(), "-9223372036854775808", kMin);
  expect_pushed_exactly(kMin, "-9223372036854775808", kMin);
  // Above INT64_MAX: exact, and no longer a 64-bit signed integer.
  expect_pushed_exactly(std::uint64_t{9223372036854775808u}, "9223372036854775808", std::nullopt);
  expect_pushed_exactly(std::numeric_limits<std::uint64_t>::max(), "18446744073709551615",
                        std::nullopt);
  expect_pushed_exactly(std::numeric_limits<unsigned long long>::max(), "18446744073709551615",
                        std::nullopt);
  // Adding 1 to 2^64 - 1 carries out of the 64-bit word, so the sum is right only if the pushed
  // value goes on as a number of unbounded size.
  Embedded calc;
  calc.push_number(std::numeric_limits<std::uint64_t>::max());
  calc.feed("1+p");
  EXPECT_EQ(calc.take_output(), "18446744073709551616\n");
}

TEST(EmbeddedIntegers, SettersRefuseWhatTheirParameterCannotBe) {
  Embedded calc;
  // None of these three is the value a new calculator has (0, 10 and 10), so a refused setter that
  // fell back to a default would be noticed as well.
  calc.set_scale(3);
  calc.set_input_base(8);
  calc.set_output_base(16);
  // The calls run while this array is being initialized, in the order written, so every refusal
  // has happened before the loop compares. Several values would be valid if cut down before the
  // check: 2^32 as a 32-bit scale is 0, 2^32 + 10 as an input base is 10, and register 256 as a
  // byte is 0. The range must therefore be tested on the full value, and the message must show
  // that value.
  const struct {
    std::string thrown;
    const char* expected;
  } cases[] = {
      {refusal([&] { calc.set_scale(-1); }), "kelvo: scale must be from 0 to 4294967295, not -1"},
      {refusal([&] { calc.set_scale(std::int64_t{1} << 32); }),
       "kelvo: scale must be from 0 to 4294967295, not 4294967296"},
      {refusal([&] { calc.set_scale(std::numeric_limits<long long>::min()); }),
       "kelvo: scale must be from 0 to 4294967295, not -9223372036854775808"},
      {refusal([&] { calc.set_input_base(-10); }),
       "kelvo: input base must be from 2 to 16, not -10"},
      {refusal([&] { calc.set_input_base(std::uint64_t{1} << 32 | 10); }),
       "kelvo: input base must be from 2 to 16, not 4294967306"},
      {refusal([&] { calc.set_output_base(-2); }), "kelvo: output base must be 2 or more, not -2"},
      {refusal([&] { calc.set_output_base(short{1}); }),
       "kelvo: output base must be 2 or more, not 1"},
      {refusal([&] { calc.set_output_base(std::int64_t{1} << 32); }),
       "kelvo: output base must be from 2 to 4294967295, not 4294967296"},
      {refusal([&] { calc.set_register(256, Item::number(1)); }),
       "kelvo: a register name must be from 0 to 255, not 256"},
      {refusal([&] { calc.register_value(-1); }),
       "kelvo: a register name must be from 0 to 255, not -1"},
      {refusal([&] { calc.register_value(U'\u012C'); }),
       "kelvo: a register name must be from 0 to 255, not 300"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.thrown, c.expected);
  // Nothing refused changed anything.
  EXPECT_EQ(calc.scale(), 3u);
  EXPECT_EQ(calc.input_base(), 8u);
  EXPECT_EQ(calc.output_base(), 16u);
  EXPECT_EQ(calc.depth(), 0u);

  // Every value in range is taken, whatever its type.
  calc.set_scale(std::int64_t{4294967295});
  EXPECT_EQ(calc.scale(), 4294967295u);
  calc.set_scale(0);
  calc.set_scale(short{7});
  EXPECT_EQ(calc.scale(), 7u);
  calc.set_input_base(16LL);
  EXPECT_EQ(calc.input_base(), 16u);
  calc.set_output_base(std::uint64_t{4294967295});
  EXPECT_EQ(calc.output_base(), 4294967295u);
}

// Where char is signed, '\xE9' has the value -23, yet it must name register 233. A plain int of -1
// is refused instead, so the type of the argument decides how a negative value is read.
TEST(EmbeddedIntegers, ARegisterIsNamedByItsByteOrItsCharacterCode) {
  Embedded calc;
  // A char is a byte, whatever its sign: '\xE9' is the register typed as
  // U+00E9, and so are the code 0xE9 of any type and U'\u00E9'.
  calc.set_register('\xE9', Item::number(1));
  EXPECT_EQ(calc.register_value(0xE9), Item::number(1));
  EXPECT_EQ(calc.register_value(U'\u00E9'), Item::number(1));
  EXPECT_EQ(calc.register_value(static_cast<unsigned char>(0xE9)), Item::number(1));
  calc.set_register(std::uint64_t{97}, Item::string("x"));
  // C3 A9 is the UTF-8 form of U+00E9, so the typed command reaches the register set through a
  // single byte above. The second register, 97, is the code of 'a'.
  calc.feed("l\xC3\xA9p la p");
  EXPECT_EQ(calc.take_output(), "1\nx\n");
}

TEST(EmbeddedText, ANumberIsShownInAnyBaseAsPrintWouldShowIt) {
  const char* const values[] = {"0", "-255.5", ".001", "123456789012345678901234567890.125", "1"};
  for (const char* value : values) {
    for (const std::uint32_t base : {2u, 7u, 10u, 16u, 36u}) {
      SCOPED_TRACE(std::string(value) + " in " + std::to_string(base));
      Embedded calc;
      calc.push_number(value);
      calc.set_output_base(base);
      calc.feed("p");
      std::string printed = calc.take_output();
      // p ends its output with a newline, which text_in does not add.
      printed.pop_back();
      EXPECT_EQ(Item::number(value).text_in(base), printed);
    }
  }
  // 255 is 15 * 16 + 15, hence FF, and .5 is 8/16, hence .8.
  EXPECT_EQ(Item::number("-255.5").text_in(16), "-FF.8");
  EXPECT_EQ(Item::number(5).text_in(10), Item::number(5).text());
  EXPECT_EQ(Item::string("any bytes").text_in(2), "any bytes");
  EXPECT_EQ(refusal([] { return Item::number(1).text_in(37); }),
            "kelvo: number text needs a base from 2 to 36, not 37");
  EXPECT_EQ(refusal([] { return Item::number(1).text_in(-16); }),
            "kelvo: number text needs a base from 2 to 36, not -16");
  // A string's text does not depend on the base, but the base is still checked first, so 1 is
  // refused here too.
  EXPECT_EQ(refusal([] { return Item::string("s").text_in(1); }),
            "kelvo: number text needs a base from 2 to 36, not 1");
}

TEST(EmbeddedText, TextThatIsNoDecimalNumberIsRefused) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded zero bytes: "1\0"s has length 2, while a plain literal would
  // end at the zero and pass as a valid "1".
  for (const std::string& bad :
       {"1\0"s, "\0"s, "_-1"s, "-_1"s, "1_"s, "\t1"s, "1\n"s, "+"s,
        "\xD9\xA1"s /* an Arabic-Indic one */, "\xEF\xBC\x91"s /* a wide one */, "1.5."s, "1..5"s,
        "."s, "a1"s, "F"s}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(Item::number(bad), std::invalid_argument);
    Embedded calc;
    EXPECT_THROW(calc.push_number(bad), std::invalid_argument);
    // The refusal must come before anything reaches the stack.
    EXPECT_EQ(calc.depth(), 0u);
  }
}

/// The output of a probe of everything reset() clears, run on `calc`.
std::string probe(Embedded& calc) {
  calc.feed("]");  // a string left open would take this
  calc.end_input();
  // Prints the stack, its depth, the scale and both bases, then looks into registers a and b and
  // an array element of a. Reads of empty registers report errors, which go to the error handler
  // and not into the returned text, so the caller has to compare the errors separately.
  calc.feed("f z p K p I p O p la p La 0;a p Lb [x]p");
  return calc.take_output();
}

TEST(EmbeddedReset, TheCalculatorIsAsNewAndKeepsWhatTheHostGaveIt) {
  std::vector<Error> errors;
  std::vector<std::string> lines = {"[from the line]p\n"};
  Embedded calc("host");
  calc.set_error_handler([&errors](const Error& e) { errors.push_back(e); });
  calc.set_line_source([&lines]() -> std::optional<std::string> {
    if (lines.empty()) return std::nullopt;
    std::string line = lines.back();
    lines.pop_back();
    return line;
  });
  // Everything reset must clear: stack, levels and arrays, parameters, an
  // open string, the first bytes of a character.
  calc.feed("1 2 [s] 5sa 6Sa 7 3:a 8sb 9Sb 4k 16o 8i [open \xC3");
  calc.push_string("typed");
  calc.reset();
  EXPECT_EQ(calc.depth(), 0u);
  EXPECT_EQ(calc.scale(), 0u);
  EXPECT_EQ(calc.input_base(), 10u);
  EXPECT_EQ(calc.output_base(), 10u);
  EXPECT_EQ(calc.register_value('a'), std::nullopt);
  EXPECT_FALSE(calc.finished());
  // The next byte is no continuation of a character kept before.
  EXPECT_EQ(calc.feed("\xA9").end, FeedEnd::BadInput);
  // Drops what was reported so far, so that both error lists hold just the probe's errors.
  errors.clear();

  Embedded fresh("host");
  std::vector<Error> fresh_errors;
  fresh.set_error_handler([&fresh_errors](const Error& e) { fresh_errors.push_back(e); });
  EXPECT_EQ(probe(calc), probe(fresh));
  // The error handler is kept, and so is the program name.
  ASSERT_EQ(errors.size(), fresh_errors.size());
  // Two empty lists would also compare equal; this shows that the kept handler was really called.
  EXPECT_FALSE(errors.empty());
  for (std::size_t i = 0; i < errors.size(); ++i) EXPECT_EQ(errors[i].text, fresh_errors[i].text);
  // The line source is kept.
  calc.feed("?");
  EXPECT_EQ(calc.take_output(), "from the line\n");

  // A finished calculator runs again, and output not yet taken stays.
  calc.feed("[before]p q");
  EXPECT_TRUE(calc.finished());
  // The output is not taken before this reset, so "before" must survive it to appear in the text
  // taken below.
  calc.reset();
  EXPECT_FALSE(calc.finished());
  calc.feed("[after]p");
  EXPECT_EQ(calc.take_output(), "before\nafter\n");
}

TEST(EmbeddedReset, AnOutputHandlerIsKept) {
  std::string seen;
  Embedded calc([&seen](std::string_view bytes) { seen += bytes; });
  calc.feed("3p 1 2 3");
  calc.reset();
  // Without the reset, z would find the four values 3, 1, 2 and 3 and print 4.
  calc.feed("z p");
  EXPECT_EQ(seen, "3\n0\n");
}

TEST(EmbeddedVersion, TheMacrosTheFunctionsAndTheProjectAgree) {
  EXPECT_STREQ(version(), KELVO_VERSION_STRING);
  EXPECT_STREQ(version(), KELVO_PROJECT_VERSION);
  EXPECT_EQ(std::to_string(KELVO_VERSION_MAJOR) + "." + std::to_string(KELVO_VERSION_MINOR) + "." +
                std::to_string(KELVO_VERSION_PATCH),
            KELVO_PROJECT_VERSION);
  EXPECT_EQ(version_number(), std::uint32_t{KELVO_VERSION_NUMBER});
  // The patch fills the low 8 bits, the minor number starts at bit 8 and the major at bit 24:
  // 1.2.3 would be 16777216 + 512 + 3 = 16777731.
  EXPECT_EQ(version_number(), (std::uint32_t{KELVO_VERSION_MAJOR} << 24) |
                                  (std::uint32_t{KELVO_VERSION_MINOR} << 8) |
                                  std::uint32_t{KELVO_VERSION_PATCH});
  // The calculator's own command pushes the same number, under its name.
  Embedded calc;
  calc.feed("@");
  // The name is on top, so it is popped before the number.
  EXPECT_EQ(calc.pop(), Item::string("kelvo"));
  EXPECT_EQ(calc.pop(), Item::number(KELVO_VERSION_NUMBER));
}

TEST(EmbeddedErrorCodes, ValuesAreFixedAndEveryKindACalculatorReportsHasItsCode) {
  // Hosts store and compare these numbers; they never change.
  static_assert(static_cast<int>(ErrorCode::StackEmpty) == 0);
  static_assert(static_cast<int>(ErrorCode::ScaleRange) == 9);
  static_assert(static_cast<int>(ErrorCode::InvalidRegister) == 18);
  // Kinds and codes do not share their numbering, so one cannot be cast to the other: the kind
  // InputFailed stands at position 33 in the table below but its code is 30, and OutOfMemory is
  // kind 50 with code 34.
  static_assert(static_cast<int>(ErrorCode::InputFailed) == 30);
  static_assert(static_cast<int>(ErrorCode::OutOfMemory) == 34);
  static_assert(static_cast<int>(FeedEnd::BadInput) == 3);
  static_assert(static_cast<int>(FeedEnd::Stopped) == 4);

  using K = ErrorKind;
  using C = ErrorCode;
  const std::optional<ErrorCode> none;
  // Every kind, in the order of the enum.
  const std::vector<std::pair<ErrorKind, std::optional<ErrorCode>>> kinds = {
      {K::StackEmpty, C::StackEmpty},
      {K::NonNumeric, C::NonNumeric},
      {K::DivideByZero, C::DivideByZero},
      {K::RemainderByZero, C::RemainderByZero},
      {K::NegativeExponent, C::NegativeExponent},
      {K::RootOfString, C::RootOfString},
      {K::RootOfNegative, C::RootOfNegative},
      {K::BadQuitCount, C::BadQuitCount},
      {K::BadIndex, C::BadIndex},
      {K::ScaleRange, C::ScaleRange},
      {K::ScaleOverflow, C::ScaleOverflow},
      {K::InputBaseRange, C::InputBaseRange},
      {K::OutputBaseRange, C::OutputBaseRange},
      {K::OutputBaseOverflow, C::OutputBaseOverflow},
      {K::BaseTooLarge, C::BaseTooLarge},
      {K::TooLarge, C::TooLarge},
      {K::ShiftTooLarge, C::ShiftTooLarge},
      {K::RootTooCostly, C::RootTooCostly},
      {K::InvalidRegister, C::InvalidRegister},
      {K::EmptyRegister, C::EmptyRegister},
      {K::EmptyStackRegister, C::EmptyStackRegister},
      {K::Unimplemented, C::Unimplemented},
      {K::ShellRefused, C::ShellRefused},
      {K::NestingTooDeep, C::NestingTooDeep},
      {K::Interrupted, C::Interrupted},
      {K::StepLimit, C::StepLimit},
      {K::MemoryLimit, C::MemoryLimit},
      {K::ScaleInBase, C::ScaleInBase},
      {K::ScaleInExponent, C::ScaleInExponent},
      {K::ScaleInModulus, C::ScaleInModulus},
      {K::LineReadFailed, C::LineReadFailed},
      {K::LineNotUtf8, C::LineNotUtf8},
      {K::LineTooLong, C::LineTooLong},
      {K::InputFailed, C::InputFailed},
      {K::InputReadFailed, C::InputFailed},
      {K::InputCutShort, C::InputFailed},
      {K::InputNotUtf8, C::InputFailed},
      {K::FileOpenFailed, none},
      {K::MissingOptionValue, none},
      {K::SystemError, none},
      {K::OutputRefused, none},
      {K::InputBaseArgument, none},
      {K::OutputBaseArgument, none},
      {K::ThreadsIgnored, none},
      {K::NotADecimal, none},
      {K::HistoryLinkBroken, none},
      {K::HistoryNotRegular, none},
      {K::HistoryHardLinked, none},
      {K::InternalFailure, none},
      {K::NoProgramName, none},
      {K::OutOfMemory, C::OutOfMemory},
  };
  // The row's index must equal the kind's enum value, so a kind inserted or moved within the enum
  // fails from that row on. The loop walks the table and not the enum; a kind added after
  // OutOfMemory needs its own row here.
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(static_cast<std::size_t>(kinds[i].first), i);  // none left out before it
    EXPECT_EQ(code_of(kinds[i].first), kinds[i].second);
  }
}

TEST(EmbeddedHandlers, AHandlerMayReadButNotChangeTheCalculatorUnderARun) {
  // The handler needs the calculator's address before the constructor has returned, so it goes
  // through this pointer, which is set before the first feed.
  Embedded* self = nullptr;
  std::vector<std::string> seen;
  Embedded calc([&](std::string_view bytes) {
    // The stack as the command printing has it: the value is still there.
    seen.push_back(std::string(bytes) + " depth " + std::to_string(self->depth()) + " top " +
                   self->top()->text());
    // The exception is caught inside the handler, so it does not unwind through the outer feed,
    // and the run goes on to its end.
    try {
      self->feed("9");
      seen.emplace_back("feed ran");
    } catch (const std::logic_error& e) {
      seen.emplace_back(e.what());
    }
    try {
      self->push_number(9);
      seen.emplace_back("push ran");
    } catch (const std::logic_error& e) {
      seen.emplace_back(e.what());
    }
  });
  self = &calc;
  calc.feed("1 2p");
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "2\n depth 2 top 2",
                      "kelvo: feed() called from a handler while the calculator runs",
                      "kelvo: push_number() called from a handler while the calculator runs"}));
  EXPECT_EQ(calc.depth(), 2u);
  // After the run every call is open again.
  calc.push_number(3);
  calc.end_input();
  EXPECT_EQ(calc.depth(), 3u);

  // Each changing call is refused from an error handler, and take_output
  // (what a line source may show before it reads) is not.
  Embedded other;
  std::vector<std::string> refused;
  // std::invalid_argument is a std::logic_error too, so the calls below pass arguments that are
  // valid in themselves; otherwise a range refusal would be counted as one from the running
  // calculator.
  const auto refuse = [&refused](auto call) {
    try {
      call();
    } catch (const std::logic_error& e) {
      refused.emplace_back(e.what());
    }
  };
  std::string shown;
  other.set_error_handler([&](const Error&) {
    refuse([&] { other.end_input(); });
    refuse([&] { other.reset(); });
    refuse([&] { other.pop(); });
    refuse([&] { other.push(Item::number(1)); });
    refuse([&] { other.push_string("x"); });
    refuse([&] { other.set_scale(1); });
    refuse([&] { other.set_input_base(2); });
    refuse([&] { other.set_output_base(2); });
    refuse([&] { other.set_register('a', Item::number(1)); });
    // This would replace the very handler that is running.
    refuse([&] { other.set_error_handler(nullptr); });
    refuse([&] { other.set_line_source(nullptr); });
    shown += other.take_output();
  });
  // 5p prints and leaves the 5, so "5\n" is waiting when the division by zero calls the handler.
  // The handler runs once; a second error would double the 11 refusals.
  other.feed("5p 0/");
  EXPECT_EQ(refused.size(), 11u);
  EXPECT_EQ(shown, "5\n");
  EXPECT_EQ(other.depth(), 2u);  // 5 and 0: the division was refused
  // Still the initial value, so the refused set_scale(1) had no effect.
  EXPECT_EQ(other.scale(), 0u);
}

}  // namespace
}  // namespace kelvo
