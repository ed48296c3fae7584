#include "io/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvo {
namespace {

TEST(Utf8, SequenceLengthAcceptsOnlyWellFormedCharacters) {
  const struct {
    std::string bytes;
    std::size_t length;
  } cases[] = {
      {"", 0},
      {"a", 1},
      {std::string(1, '\0'), 1},
      {"\xC3\xA9", 2},
      {"\xC2\x80", 2},          // lowest two-byte form
      {"\xC1\xBF", 0},          // overlong
      {"\xE0\xA0\x80", 3},      // lowest three-byte form
      {"\xE0\x9F\xBF", 0},      // overlong
      {"\xED\x9F\xBF", 3},      // last before the surrogates
      {"\xED\xA0\x80", 0},      // a surrogate
      {"\xF0\x90\x80\x80", 4},  // lowest four-byte form
      {"\xF0\x8F\xBF\xBF", 0},  // overlong
      {"\xF4\x8F\xBF\xBF", 4},  // U+10FFFF
      {"\xF4\x90\x80\x80", 0},  // past U+10FFFF
      {"\xF5\x80\x80\x80", 0},
      {"\x80", 0},
      {"\xE2\x82", 0},  // cut short
      {"\xE2\x82\x41", 0},
      {"\xE2\x82\xAC"
       "rest",
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(utf8_sequence_length(c.bytes), c.length);
  }
}

TEST(Utf8, WholeTextsAreCheckedAndMended) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("5p \xC3\xA9\xF0\x9F\x98\x80\n"));
  EXPECT_FALSE(is_valid_utf8("ok\xFF"));
  EXPECT_FALSE(is_valid_utf8("\xE2\x82"));
  EXPECT_EQ(to_valid_utf8("a\xFF"
                          "b"),
            "a\xEF\xBF\xBD"
            "b");
  // One broken sequence with its continuation bytes is one replacement.
  EXPECT_EQ(to_valid_utf8("\xC0\x80\x80x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(to_valid_utf8("\xE2\x82"), "\xEF\xBF\xBD");
  EXPECT_EQ(to_valid_utf8("\xC3\xA9"), "\xC3\xA9");
}

}  // namespace
}  // namespace kelvo
