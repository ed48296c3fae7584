// The character classes of the language, written once: the tokenizer and the
// character path both ask these (the digits are number entry's own).
#ifndef KELVO_ENGINE_CHARS_H_
#define KELVO_ENGINE_CHARS_H_

#include <array>
#include <cstdint>

#include "number/literal.h"

namespace kelvo {

/// Tab, line feed, carriage return and space: they only end a number.
constexpr bool is_blank(char32_t c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

/// The bytes a number may hold besides its digits: the point and the sign.
constexpr bool is_number_byte(char32_t c) { return is_digit(c) || c == '.' || c == '_'; }

/// The classes above as bits of one table, for the tokenizer's inner loops:
/// one load tells a byte's class. Derived from the functions above.
enum CharClass : std::uint8_t {
  kBlankClass = 1,
  kNumberClass = 2,  // is_number_byte
  // `#` (a comment) and bytes above 0x7F (possibly no character at all) are
  // for the character path alone.
  kCharPathClass = 4,
  kDigitClass = 8,  // is_digit
};

constexpr std::array<std::uint8_t, 256> make_char_classes() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned c = 0; c < 256; ++c) {
    std::uint8_t k = 0;
    if (is_blank(c)) k |= kBlankClass;
    if (is_number_byte(c)) k |= kNumberClass;
    if (c == '#' || c >= 0x80) k |= kCharPathClass;
    if (is_digit(c)) k |= kDigitClass;
    t[c] = k;
  }
  return t;
}
inline constexpr std::array<std::uint8_t, 256> kCharClasses = make_char_classes();

inline std::uint8_t char_class(char c) { return kCharClasses[static_cast<unsigned char>(c)]; }

}  // namespace kelvo

#endif  // KELVO_ENGINE_CHARS_H_
