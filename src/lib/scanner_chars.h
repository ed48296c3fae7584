// The character classes of the scanner, shared by the per-character path and
// by the compiler of macro texts, so the two can never disagree.
#ifndef KELVO_LIB_SCANNER_CHARS_H_
#define KELVO_LIB_SCANNER_CHARS_H_

namespace kelvo {

/// The digit value of 0-9 and A-F, or -1. Upper case only: lower-case letters
/// are commands.
constexpr int digit_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

constexpr bool is_digit(char32_t c) { return digit_value(c) >= 0; }

/// Tab, line feed, carriage return and space: they only end a number.
constexpr bool is_separator(char32_t c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

/// The commands whose next character names a register.
constexpr bool is_register_command(char32_t c) {
  switch (c) {
  case ':':
  case ';':
  case '<':
  case '=':
  case '>':
  case 'L':
  case 'S':
  case 'l':
  case 's': return true;
  default: return false;
  }
}

}  // namespace kelvo

#endif  // KELVO_LIB_SCANNER_CHARS_H_
