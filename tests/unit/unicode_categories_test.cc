// The generated escape table, checked against ICU's character database for
// every code point. ICU is linked into the tests only; kelvo itself never
// loads it.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "io/char_quote.h"

namespace kelvo {
namespace {

// Checks needs_unicode_escape in two ways. The sweep compares it with a verdict derived from ICU's
// general category for each code point, gathers the mismatches and reports them in one failure.
// The second test holds fixed expected answers and does not consult ICU, and it also covers values
// above U+10FFFF. Both tests print code points through the same hex helper.
bool icu_says_escape(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
  case U_UNASSIGNED:  // Cn
  case U_CONTROL_CHAR:
  case U_FORMAT_CHAR:
  case U_SURROGATE:
  case U_PRIVATE_USE_CHAR:
  case U_LINE_SEPARATOR:
  case U_PARAGRAPH_SEPARATOR: return true;
  // The plain space is the one member of Zs that counts as printable; U+00A0 and U+3000 share its
  // category but yield true.
  case U_SPACE_SEPARATOR: return c != U' ';
  default: return false;
  }
}

// Pads to at least four digits, so 0x41 gives U+0041, while larger values keep their full width.
// The longest result, U+FFFFFFFF, takes 11 bytes with its terminator and fits the buffer.
std::string hex(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

TEST(NeedsUnicodeEscape, AgreesWithIcuOnEveryCodePoint) {
  std::vector<char32_t> wrong;
  // The bound is inclusive and surrogates are not skipped, so U+D800 to U+DFFF are compared as
  // well.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (needs_unicode_escape(c) != icu_says_escape(c)) wrong.push_back(c);
  }
  if (!wrong.empty()) {
    UVersionInfo v;
    u_getUnicodeVersion(v);
    std::string list;
    // Only the first 40 mismatches are listed, to keep the message readable; the total in the
    // failure text still counts them all.
    for (std::size_t i = 0; i < wrong.size() && i < 40; ++i) {
      list += ' ';
      list += hex(wrong[i]);
      // The label is the answer of needs_unicode_escape, so ICU's mapping says the opposite.
      list += needs_unicode_escape(wrong[i]) ? "(escaped)" : "(shown)";
    }
    // The version fields are bytes, which a stream would print as characters; int{} makes them
    // print as numbers. The version matters because a code point unassigned in one Unicode release
    // may be assigned in a later one.
    ADD_FAILURE() << wrong.size() << " code points disagree with ICU (Unicode " << int{v[0]} << '.'
                  << int{v[1]} << '.' << int{v[2]} << "), the first:" << list;
  }
}

// Spot checks with literal answers, so that a mistake shared by the table and
// the ICU mapping above still shows.
TEST(NeedsUnicodeEscape, KnownCodePoints) {
  struct Case {
    char32_t c;
    bool escaped;
    const char* why;
  };
  // Many rows sit on either side of a boundary: 0x0377 is shown, 0x0378 and 0x0379 are escaped,
  // 0x037A is shown again. The rows from 0x110000 up lie beyond the sweep's range and expect true.
  static const Case cases[] = {
      {0x0000, true, "NUL, Cc"},
      {0x001F, true, "last C0 control"},
      {0x0020, false, "the space itself"},
      {0x0041, false, "A"},
      {0x007E, false, "tilde"},
      {0x007F, true, "DEL, Cc"},
      {0x009F, true, "last C1 control"},
      {0x00A0, true, "no-break space, Zs"},
      {0x00A1, false, "inverted exclamation mark"},
      {0x00AD, true, "soft hyphen, Cf"},
      {0x00E9, false, "e acute"},
      {0x00FF, false, "y diaeresis, end of Latin-1"},
      {0x0100, false, "A macron, first code point past the bitmap"},
      {0x0377, false, "last before the Greek gap"},
      {0x0378, true, "unassigned, Cn"},
      {0x0379, true, "unassigned, Cn"},
      {0x037A, false, "first after the Greek gap"},
      {0x061C, true, "Arabic letter mark, Cf"},
      {0x1680, true, "Ogham space mark, Zs"},
      {0x200B, true, "zero width space, Cf"},
      {0x2028, true, "line separator, Zl"},
      {0x2029, true, "paragraph separator, Zp"},
      {0x3000, true, "ideographic space, Zs"},
      {0x4E00, false, "first of the CJK ideograph block, listed as a First/Last pair"},
      {0x6C34, false, "inside that block, not listed on its own"},
      {0x9FFF, false, "last of that block"},
      {0xD55C, false, "inside the Hangul syllable block"},
      {0xD800, true, "high surrogate, Cs"},
      {0xDFFF, true, "low surrogate, Cs"},
      {0xE000, true, "private use, Co"},
      {0xF8FF, true, "last private use of the BMP"},
      {0xF900, false, "CJK compatibility ideograph"},
      {0xFEFF, true, "byte order mark, Cf"},
      {0xFFFD, false, "replacement character, So"},
      {0xFFFE, true, "noncharacter, Cn"},
      {0xFFFF, true, "noncharacter, Cn"},
      {0x10000, false, "Linear B syllable"},
      {0x1F600, false, "emoji"},
      {0xE0001, true, "language tag, Cf"},
      {0xE0100, false, "variation selector, Mn"},
      {0xE01EF, false, "last variation selector"},
      {0xE01F0, true, "unassigned after the selectors"},
      {0xF0000, true, "plane 15 private use"},
      {0x10FFFD, true, "last private use"},
      {0x10FFFF, true, "last code point, Cn"},
      {0x110000, true, "past the last code point"},
      {0x1FFFFF, true, "largest 21-bit value"},
      {0x7FFFFFFF, true, "far past the range"},
      {0xFFFFFFFF, true, "largest 32-bit value"},
  };
  for (const auto& k : cases) {
    // EXPECT_EQ does not stop the loop, so one run reports each failing row.
    EXPECT_EQ(needs_unicode_escape(k.c), k.escaped) << hex(k.c) << ' ' << k.why;
  }
}

}  // namespace
}  // namespace kelvo
