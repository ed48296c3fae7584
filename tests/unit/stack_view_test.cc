// The stack view beside a typed line: what it shows of the depth and the top,
// within its width, and that it never shows a count or digits that are not
// exact, however large the top.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>

#include "main/stack_view.h"
#include "session.h"

namespace kelvo {
namespace {

class StackViewTest : public ::testing::Test {
 protected:
  // The editor measures characters by the UTF-8 locale it sets; so do these.
  void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
};

TEST_F(StackViewTest, ShowsTheDepthAndTheTopAsPrintWould) {
  struct Case {
    const char* program;
    std::size_t width;
    std::string view;
  };
  const Case cases[] = {
      {"", 40, ""},
      {"2 3+", 40, "1: 5"},
      {"1 2 3 42", 40, "4: 42"},
      {"_1.50", 40, "1: -1.50"},
      {"4k 2 3/", 40, "1: .6666"},
      {"4k _2 3/", 40, "1: -.6666"},
      {"0", 40, "1: 0"},
      // In the output base, as p writes it.
      {"16o 255", 40, "1: FF"},
      {"2o 5", 40, "1: 101"},
      {"16o _255.5", 40, "1: -FF.8"},
      {"36o 35", 40, "1: Z"},
      // A base with no number text: p refuses, the view says why.
      {"40o 5", 40, "1: (base 40)"},
      {"[abc]", 40, "1: [abc]"},
      {"[]", 40, "1: []"},
      {"1[a]", 40, "2: [a]"},
      // Cut to the width, the brackets kept.
      {"[abcdefghij]", 10, "1: [abcd\xE2\x80\xA6]"},
      {"[abcd]", 9, "1: [abcd]"},
      {"[abcde]", 9, "1: [abc\xE2\x80\xA6]"},
      // A number too long for the width: its leading digits and its length.
      {"123456789012345678901234567890", 24, "1: 123456789\xE2\x80\xA6(30 digits)"},
      {"_123456789012345678901234567890", 24, "1: -12345678\xE2\x80\xA6(30 digits)"},
      {"16o 2 128^", 24, "1: 100000000\xE2\x80\xA6(33 digits)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    testing::Session s;
    s.feed(std::string(c.program) + " ");
    ASSERT_EQ(s.output(), "");
    EXPECT_EQ(stack_view_text(s.state, c.width), c.view);
    EXPECT_LE(display_width(stack_view_text(s.state, c.width)), c.width);
  }
}

TEST_F(StackViewTest, AStringShowsNoControlCharacterAndNoBrokenByte) {
  struct Case {
    std::string bytes;
    std::size_t width;
    std::string view;
  };
  const Case cases[] = {
      {"a\nb\tc", 20, "[a\\nb\\tc]"},
      {std::string("\x1b[31mred\x7f\x01", 10), 40, "[\\x1b[31mred\\x7f\\x01]"},
      {std::string("a\0b", 3), 20, "[a\\x00b]"},
      {"\xff\xc3(", 20, "[\\xff\\xc3(]"},
      {"\xc3\xa9t\xc3\xa9", 20, "[\xc3\xa9t\xc3\xa9]"},
      // C1 controls have no glyph: their bytes.
      {"\xc2\x85", 20, "[\\xc2\\x85]"},
      // Wide characters take two columns each.
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 8, "[\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e]"},
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 7, "[\xe6\x97\xa5\xe6\x9c\xac\xE2\x80\xA6]"},
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 6, "[\xe6\x97\xa5\xE2\x80\xA6]"},
      // An escape is never cut in two.
      {"ab\x01", 7, "[ab\xE2\x80\xA6]"},
      {"", 3, "[]"},
      {"abc", 3, "[\xE2\x80\xA6]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string view = string_view_text(c.bytes, c.width);
    EXPECT_EQ(view, c.view);
    EXPECT_LE(display_width(view), c.width);
    for (const char ch : view) EXPECT_GE(static_cast<unsigned char>(ch), 0x20);
  }
  // A long string is cut after a few columns' work, whatever its length.
  const std::string huge(std::size_t{64} << 20, 'x');
  EXPECT_EQ(string_view_text(huge, 8), "[xxxxx\xE2\x80\xA6]");
}

// 10^k - 1, 10^k and 10^k + 1 for each k: the numbers whose count of digits
// a bound from their bits gets wrong, checked against their decimal text.
TEST_F(StackViewTest, TheCountOfDigitsIsExactAtEveryPowerOfTen) {
  for (unsigned long k = 1; k <= 400; k += (k < 40 ? 1 : 37)) {
    mpz_class power;
    mpz_ui_pow_ui(power.get_mpz_t(), 10, k);
    for (const mpz_class& v : {mpz_class(power - 1), power, mpz_class(power + 1), mpz_class(-power),
                               mpz_class(power * 9 + 1)}) {
      const std::uint64_t digits = decimal_digit_count(v);
      EXPECT_EQ(digits, mpz_class(abs(v)).get_str(10).size());
    }
  }
  EXPECT_EQ(decimal_digit_count(mpz_class(0)), 1u);
  EXPECT_EQ(decimal_digit_count(mpz_class(9)), 1u);
  EXPECT_EQ(decimal_digit_count(mpz_class("18446744073709551615")), 20u);
  EXPECT_EQ(decimal_digit_count(mpz_class("18446744073709551616")), 20u);
}

// Past the size where 10^k is worth making, the count rests on log10 from
// the top bits alone: a millionth above or below a power of ten decides,
// and a value closer than that is left untold (0), never miscounted.
TEST_F(StackViewTest, TheCountOfDigitsOfAHugeNumberIsExactOrUntold) {
  for (unsigned long k : {120000UL, 300001UL, 1000000UL}) {
    mpz_class power;
    mpz_ui_pow_ui(power.get_mpz_t(), 10, k);
    const mpz_class above = power + power / 1000000;
    const mpz_class below = power - power / 1000000;
    EXPECT_EQ(decimal_digit_count(above), k + 1) << k;
    EXPECT_EQ(decimal_digit_count(below), k) << k;
    EXPECT_EQ(decimal_digit_count(mpz_class(-above)), k + 1) << k;
    for (const mpz_class& v : {mpz_class(power - 1), power, mpz_class(power + 1)}) {
      const std::uint64_t digits = decimal_digit_count(v);
      EXPECT_TRUE(digits == 0 || digits == mpz_sizeinbase(v.get_mpz_t(), 10) ||
                  digits == mpz_sizeinbase(v.get_mpz_t(), 10) - 1)
          << k;
      if (digits != 0) {
        EXPECT_EQ(digits, mpz_class(abs(v)).get_str(10).size()) << k;
      }
    }
  }
}

TEST_F(StackViewTest, AHugeNumberShowsItsExactLengthNeverAConvertedText) {
  struct Case {
    const char* program;
    std::string view;
  };
  const Case cases[] = {
      // Held in binary: the count of digits alone.
      {"2 100000^", "1: (30103 digits)"},
      {"_2 100001^", "1: -(30104 digits)"},
      // Next to a power of ten, the count is settled by comparing with it.
      {"10 30000^ 1-", "1: (30000 digits)"},
      {"10 30000^", "1: (30001 digits)"},
      {"10 100000^ 1-", "1: (100000 digits)"},
      // Beyond the size where the power is made for that, a value so close
      // to one shows what is exact instead: its bits.
      {"10 200000^", "1: (664386 bits)"},
      {"10 200000^ 1-", "1: (664386 bits)"},
      // Digits after the point count as p writes them.
      {"2 100000^ 40000k 1 3/ *", "1: (70103 digits)"},
      // Another output base: the decimal count, said so.
      {"16o 2 100000^", "1: (30103 decimal digits)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    testing::Session s;
    s.feed(std::string(c.program) + " ");
    ASSERT_EQ(s.output(), "");
    EXPECT_EQ(stack_view_text(s.state, 40), c.view);
    // What the view says, checked against the text p writes.
    s.feed("10o");
    s.feed("p");
    std::string text = s.output();
    std::size_t digits = 0;
    for (const char ch : text) digits += ch >= '0' && ch <= '9';
    const Value* top = s.state.peek(0);
    ASSERT_NE(top, nullptr);
    const std::uint64_t bits = top->number().bit_length();
    std::string as_digits = "(";
    as_digits += std::to_string(digits);
    std::string as_bits = "(";
    as_bits += std::to_string(bits);
    as_bits += " bits)";
    EXPECT_TRUE(c.view.find(as_digits + " ") != std::string::npos ||
                c.view.find(as_bits) != std::string::npos)
        << digits << " digits, " << bits << " bits";
  }
  // Held as its decimal digits (as typed): the leading digits come free.
  testing::Session typed;
  std::string long_typed = "1234567890";
  long_typed.append(5000, '7');
  long_typed += ' ';
  typed.feed(long_typed);
  EXPECT_EQ(stack_view_text(typed.state, 40), "1: 12345678907777777777\xE2\x80\xA6(5010 digits)");
  EXPECT_EQ(stack_view_text(typed.state, 22), "1: 12\xE2\x80\xA6(5010 digits)");
  typed.feed("_1 * ");
  const Value* product = typed.state.peek(0);
  ASSERT_NE(product, nullptr);
  ASSERT_FALSE(product->number().held_decimal());
  EXPECT_EQ(stack_view_text(typed.state, 22), "1: -(5010 digits)");
  std::string negative(5000, '9');
  negative.insert(0, "_");
  negative += ".5 ";
  typed.feed(negative);
  EXPECT_EQ(stack_view_text(typed.state, 22), "2: -9\xE2\x80\xA6(5001 digits)");
  testing::Session fraction;
  std::string long_fraction = ".";
  long_fraction.append(5000, '3');
  long_fraction += ' ';
  fraction.feed(long_fraction);
  EXPECT_EQ(stack_view_text(fraction.state, 40), "1: (5000 digits)");
}

}  // namespace
}  // namespace kelvo
