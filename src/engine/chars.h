// The lexicon of the language, written once: the scanner, the tokenizer and
// the character path all ask these (the digits, the sign and the point are
// the literal grammar's own, number/literal.h).
#ifndef KELVO_ENGINE_CHARS_H_
#define KELVO_ENGINE_CHARS_H_

#include <array>
#include <cstdint>

#include "number/literal.h"

namespace kelvo {

/// The characters the scanner takes itself instead of dispatching: besides
/// the blanks, the sign and the point, these.
inline constexpr char kStringOpen = '[';
inline constexpr char kStringClose = ']';
inline constexpr char kCommentStart = '#';
inline constexpr char kCommentEnd = '\n';
/// `!` before a comparison negates it.
inline constexpr char kNegate = '!';

/// Tab, line feed, carriage return and space: they only end a number.
constexpr bool is_blank(char32_t c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

/// The commands that compare the top two values (and may follow `!`).
constexpr bool is_comparison(char32_t c) { return c == '<' || c == '>' || c == '='; }

/// The bytes that start a number, and that a number may hold: its digits,
/// the point and the sign.
constexpr bool is_number_byte(char32_t c) { return is_digit(c) || c == kPoint || c == kSign; }

/// The bytes the tokens leave to the character path: a comment's start, and
/// any byte above 0x7F (which may turn out to be no character at all).
constexpr bool is_char_path_byte(char32_t c) { return c == kCommentStart || c >= 0x80; }

/// A register name the tokens can carry: `#` there would start a comment,
/// and a byte above 0x7F may be no character at all.
constexpr bool is_token_name(char32_t c) { return !is_char_path_byte(c); }

/// One character inside a string that has `depth` brackets open (the first
/// included): true when it closes the string, which it is then no part of.
template <class Depth>
constexpr bool closes_string(char32_t c, Depth& depth) {
  if (c == kStringOpen) {
    ++depth;
  } else if (c == kStringClose && --depth == 0) {
    return true;
  }
  return false;
}

/// The classes above as bits of one table, for the tokenizer's inner loops:
/// one load tells a byte's class. Derived from the functions above.
enum CharClass : std::uint8_t {
  kBlankClass = 1,
  kNumberClass = 2,    // is_number_byte
  kCharPathClass = 4,  // is_char_path_byte
  kDigitClass = 8,     // is_digit
};

constexpr std::array<std::uint8_t, 256> make_char_classes() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned c = 0; c < 256; ++c) {
    unsigned k = 0;
    if (is_blank(c)) k |= kBlankClass;
    if (is_number_byte(c)) k |= kNumberClass;
    if (is_char_path_byte(c)) k |= kCharPathClass;
    if (is_digit(c)) k |= kDigitClass;
    t[c] = static_cast<std::uint8_t>(k);
  }
  return t;
}
inline constexpr std::array<std::uint8_t, 256> kCharClasses = make_char_classes();

inline std::uint8_t char_class(char c) { return kCharClasses[static_cast<unsigned char>(c)]; }

/// The byte after a number's bytes ends it as a character of its own: not a
/// comment (a comment inside a number leaves it open), nor a byte of the
/// character path.
inline bool ends_number(char after) { return (char_class(after) & kCharPathClass) == 0; }

}  // namespace kelvo

#endif  // KELVO_ENGINE_CHARS_H_
