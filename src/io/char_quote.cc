/*
 * Builds quoted, printable text one code point at a time: append_escaped tries the short escapes,
 * then the hex form, then plain UTF-8, and the quoting functions put the quotes around it.
 */
#include "io/char_quote.h"

#include <cstdint>

#include "io/utf8.h"

namespace kelvo {

void append_escaped(std::string& out, char32_t c) {
  switch (c) {
  case '\t': out += "\\t"; return;
  case '\r': out += "\\r"; return;
  case '\n': out += "\\n"; return;
  case '\\': out += "\\\\"; return;
  case '\'': out += "\\'"; return;
  case '"': out += "\\\""; return;
  default: break;
  }
  if (needs_unicode_escape(c)) {
    static constexpr char kHex[] = "0123456789abcdef";
    char digits[8];
    int n = 0;
    std::uint32_t v = c;
    // The digits come lowest first, so they are stored and read backwards; do-while gives zero its
    // one digit.
    do {
      digits[n++] = kHex[v & 0xF];
      v >>= 4;
    } while (v != 0);
    out += "\\u{";
    while (n > 0) out += digits[--n];
    out += '}';
    return;
  }
  append_utf8(out, c);
}

std::string quote_char(char32_t c) {
  std::string s = "'";
  append_escaped(s, c);
  s += '\'';
  return s;
}

std::string quote_text(std::string_view utf8) {
  std::string s = "\"";
  std::size_t i = 0;
  while (i < utf8.size()) {
    const char32_t c = utf8_decode(utf8, i);
    append_escaped(s, c);
  }
  s += '"';
  return s;
}

}  // namespace kelvo
