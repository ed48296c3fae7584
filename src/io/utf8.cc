/*
 * Encodes code points as UTF-8, and decodes, checks and repairs byte strings. The reading side
 * rests on utf8_sequence_length, which gives a length only when the lead byte is valid and all its
 * following bytes are present and in range. Its zero means failure: the decoder then yields U+FFFD
 * and moves one byte, the validator stops, and the repairer writes a replacement.
 */
#include "io/utf8.h"

namespace kelvo {

// Does not test `c`: a surrogate is written as three bytes like its neighbours. U+20AC becomes E2
// 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::size_t utf8_lead_length(unsigned char b0) {
  if (b0 < 0x80) return 1;
  if (b0 >= 0xC2 && b0 <= 0xDF) return 2;
  if (b0 >= 0xE0 && b0 <= 0xEF) return 3;
  if (b0 >= 0xF0 && b0 <= 0xF4) return 4;
  // Continuation bytes, C0 and C1 (which could only start overlong forms) and F5 upwards start no
  // sequence.
  return 0;
}

std::size_t utf8_valid_prefix(std::string_view s) {
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  const std::size_t need = utf8_lead_length(b0);
  if (need == 0) return 0;
  // Only the second byte has a narrower range than 80-BF.
  unsigned lo = 0x80;
  unsigned hi = 0xBF;
  if (b0 == 0xE0) lo = 0xA0;  // shorter forms exist below this
  if (b0 == 0xED) hi = 0x9F;  // above this are the surrogates
  if (b0 == 0xF0) lo = 0x90;  // shorter forms exist below this
  if (b0 == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  std::size_t ok = 1;
  for (std::size_t i = 1; i < s.size() && i < need; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < (i == 1 ? lo : 0x80u) || b > (i == 1 ? hi : 0xBFu)) break;
    ++ok;
  }
  // Less than `need` when the text ends early or a byte is out of range: E2 82 alone gives 2 of 3.
  return ok;
}

std::size_t utf8_sequence_length(std::string_view s) {
  if (s.empty()) return 0;
  const std::size_t need = utf8_lead_length(static_cast<unsigned char>(s[0]));
  return need != 0 && utf8_valid_prefix(s) == need ? need : 0;
}

char32_t utf8_decode_multibyte(std::string_view s, std::size_t& pos) {
  const std::size_t len = utf8_sequence_length(s.substr(pos));
  if (len == 0) {
    ++pos;
    return 0xFFFD;
  }
  // Keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four. The byte at
  // `pos` must not be ASCII, as the mask for length one would drop a bit.
  char32_t c = static_cast<unsigned char>(s[pos]) & (0x7Fu >> len);
  for (std::size_t k = 1; k < len; ++k)
    c = (c << 6) | (static_cast<unsigned char>(s[pos + k]) & 0x3Fu);
  pos += len;
  return c;
}

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t len = utf8_sequence_length(s.substr(i));
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string to_valid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t len = utf8_sequence_length(s.substr(i));
    if (len == 0) {
      // E2 82 41 becomes one U+FFFD and then "A": 82 is skipped as part of the broken run.
      out += "\xEF\xBF\xBD";
      ++i;
      // Skip the continuation bytes of the same broken sequence, so that one
      // maximal bad run becomes one replacement character.
      while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 &&
             utf8_sequence_length(s.substr(i)) == 0) {
        ++i;
      }
      continue;
    }
    out.append(s.substr(i, len));
    i += len;
  }
  return out;
}

}  // namespace kelvo
