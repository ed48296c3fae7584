/*
 * Pins the exact results of quote_char, quote_text and append_utf8 with tables of inputs and
 * expected bytes. The single-character table settles which code points stay readable and which
 * become escapes; the text table checks the same escapes between double quotes, with multi-byte
 * UTF-8 as input. The encoder is checked on its own, and hex serves to label failures.
 */
#include "io/char_quote.h"
#include "io/utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kelvo {
namespace {

std::string hex(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

TEST(QuoteChar, EscapesWhatAReaderCannotSee) {
  struct Case {
    char32_t c;
    const char* quoted;
  };
  static const Case cases[] = {
      {U'a', "'a'"},
      {U' ', "' '"},
      {U'\t', "'\\t'"},
      {U'\r', "'\\r'"},
      {U'\n', "'\\n'"},
      {U'\\', "'\\\\'"},
      {U'\'', "'\\''"},
      {U'"', "'\\\"'"},
      {0x0000, "'\\u{0}'"},
      {0x000B, "'\\u{b}'"},
      {0x000C, "'\\u{c}'"},
      {0x007F, "'\\u{7f}'"},
      {0x0085, "'\\u{85}'"},
      {0x00A0, "'\\u{a0}'"},
      {0x00AD, "'\\u{ad}'"},
      {0x00E9, "'\xC3\xA9'"},
      {0x2028, "'\\u{2028}'"},
      {0x200B, "'\\u{200b}'"},
      {0x3000, "'\\u{3000}'"},
      {0xD800, "'\\u{d800}'"},
      {0xE000, "'\\u{e000}'"},
      {0x0378, "'\\u{378}'"},
      {0x10FFFF, "'\\u{10ffff}'"},
      {0x110000, "'\\u{110000}'"},
      {0xFFFFFFFF, "'\\u{ffffffff}'"},
      {0x20AC, "'\xE2\x82\xAC'"},
      {0x1F600, "'\xF0\x9F\x98\x80'"},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(quote_char(k.c), k.quoted) << hex(k.c);
  }
}

TEST(QuoteText, QuotesEachCharacterOfAPath) {
  struct Case {
    std::string text;
    const char* quoted;
  };
  // The NUL row passes the length 3, as converting the bare literal would stop after a. The
  // byte-order mark is a literal of its own because a hex escape takes in the hex digits after it,
  // and the b of bom is one.
  const Case cases[] = {
      {"", "\"\""},
      {"a.txt", "\"a.txt\""},
      {"dir\\a.txt", "\"dir\\\\a.txt\""},
      {"it's.txt", "\"it\\'s.txt\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\tb\rc\nd", "\"a\\tb\\rc\\nd\""},
      {std::string("a\0b", 3), "\"a\\u{0}b\""},
      {"\x1B[0m", "\"\\u{1b}[0m\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {"\xC2\xA0x", "\"\\u{a0}x\""},
      {"l\xE2\x80\xA8n", "\"l\\u{2028}n\""},
      {"\xEF\xBB\xBF"
       "bom",
       "\"\\u{feff}bom\""},
      {"\xF0\x9F\x98\x80.txt", "\"\xF0\x9F\x98\x80.txt\""},
      {"\xF3\xB0\x80\x80", "\"\\u{f0000}\""},
      {"\xE2\x82\xAC\xF0\x90\x80\x80\xDF\xBF", "\"\xE2\x82\xAC\xF0\x90\x80\x80\xDF\xBF\""},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(quote_text(k.text), k.quoted) << "text: " << k.text;
  }
}

TEST(AppendUtf8, EncodesAtEachLengthBoundary) {
  struct Case {
    char32_t c;
    const char* bytes;
  };
  static const Case cases[] = {
      {0x0041, "A"},
      {0x007F, "\x7F"},
      {0x0080, "\xC2\x80"},
      {0x07FF, "\xDF\xBF"},
      {0x0800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& k : cases) {
    // The starting x shows that bytes are added, not written over what out held.
    std::string out = "x";
    append_utf8(out, k.c);
    EXPECT_EQ(out, std::string("x") + k.bytes) << hex(k.c);
  }
}

}  // namespace
}  // namespace kelvo
