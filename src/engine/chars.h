// The character classes of the language, written once: the tokenizer and the
// character path both ask these.
#ifndef KELVO_ENGINE_CHARS_H_
#define KELVO_ENGINE_CHARS_H_

namespace kelvo {

/// The digit value of 0-9 and A-F, or -1. Upper case only: lower-case letters
/// are commands. A digit is taken at face value whatever the input base.
constexpr int digit_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

constexpr bool is_digit(char32_t c) { return digit_value(c) >= 0; }

/// Tab, line feed, carriage return and space: they only end a number.
constexpr bool is_blank(char32_t c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

/// The bytes a number may hold besides its digits: the point and the sign.
constexpr bool is_number_byte(char32_t c) { return is_digit(c) || c == '.' || c == '_'; }

}  // namespace kelvo

#endif  // KELVO_ENGINE_CHARS_H_
