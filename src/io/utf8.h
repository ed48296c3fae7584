// Well-formed UTF-8: the shortest encoding only, no surrogates, nothing past
// U+10FFFF.
#ifndef KELVO_IO_UTF8_H_
#define KELVO_IO_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvo {

/// The length of a well-formed character with lead byte `b0`: 1 to 4, or 0
/// when no character starts with that byte.
std::size_t utf8_lead_length(unsigned char b0);

/// How many bytes a reader takes for the character that `b0` leads, before
/// it knows whether they are well-formed: what the lead byte's pattern
/// announces (1 to 4; 1 for a byte that cannot lead).
constexpr std::size_t utf8_announced_length(unsigned char b0) {
  if ((b0 & 0xE0) == 0xC0) return 2;
  if ((b0 & 0xF0) == 0xE0) return 3;
  if ((b0 & 0xF8) == 0xF0) return 4;
  return 1;
}

/// How many leading bytes of `s`, up to the length its lead byte asks for,
/// could begin a well-formed character (0 when the lead byte cannot).
std::size_t utf8_valid_prefix(std::string_view s);

/// The length of the well-formed character at the start of `s`, or 0 when
/// `s` does not start with one (including when it is empty or cut short).
std::size_t utf8_sequence_length(std::string_view s);

/// True when the whole of `s` is well-formed UTF-8.
bool is_valid_utf8(std::string_view s);

/// Decodes the character at `pos` and moves `pos` past it. An ill-formed
/// byte is taken alone as U+FFFD, so any bytes decode without stalling.
char32_t utf8_decode_multibyte(std::string_view s, std::size_t& pos);
inline char32_t utf8_decode(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  return utf8_decode_multibyte(s, pos);
}

/// Appends the UTF-8 encoding of `c` (1 to 4 bytes).
void append_utf8(std::string& out, char32_t c);

/// `s` with each maximal ill-formed run replaced by one U+FFFD.
std::string to_valid_utf8(std::string_view s);

}  // namespace kelvo

#endif  // KELVO_IO_UTF8_H_
