// Printable forms of characters and paths for diagnostics.
#ifndef KELVO_IO_CHAR_QUOTE_H_
#define KELVO_IO_CHAR_QUOTE_H_

#include <string>
#include <string_view>

namespace kelvo {

/// True for the code points a diagnostic must not show raw: controls, format
/// characters, surrogates, private use, unassigned code points (and anything
/// past U+10FFFF), and line, paragraph and space separators other than the
/// space itself.
bool needs_unicode_escape(char32_t c);

/// Appends `c` as it appears between quotes: \t \r \n \\ \' \" for those
/// characters, \u{hex} for those needs_unicode_escape picks, else its UTF-8.
void append_escaped(std::string& out, char32_t c);

/// The quoted form of one character: 'a', '\n', '\u{0}'.
std::string quote_char(char32_t c);

/// A UTF-8 text between double quotes with the same escapes ("dir\\a.txt").
std::string quote_text(std::string_view utf8);

}  // namespace kelvo

#endif  // KELVO_IO_CHAR_QUOTE_H_
