// The scanner's state: what the characters read so far have left open (a
// string, a comment, a command waiting for its register name, a `!`, a
// number being typed). The interpreter moves it through the fixed order of
// character handling; the tokens run only while it is clean.
#ifndef KELVO_ENGINE_SCANNER_H_
#define KELVO_ENGINE_SCANNER_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/chars.h"
#include "number/entry.h"
#include "state/state.h"

namespace kelvo {

struct Scanner {
  static constexpr char32_t kNoPending = 0xFFFFFFFF;

  NumberEntry entry;
  std::string string_buffer;
  std::uint32_t bracket_depth = 0;
  /// A command waiting for its register name, or `!` waiting for its
  /// comparison.
  char32_t pending = kNoPending;
  bool in_comment = false;
  /// The comparison about to run came after `!`.
  bool negate_next = false;

  /// Nothing open: no string, comment, pending command, number or `!`.
  bool clean() const {
    return bracket_depth == 0 && !in_comment && pending == kNoPending && entry.idle() &&
           !negate_next;
  }
  /// Neither a string, a comment nor a pending command: a character here
  /// reaches number entry.
  bool plain() const { return bracket_depth == 0 && !in_comment && pending == kNoPending; }

  /// Takes `c` when it only adds a digit (or the first point) to the number
  /// being entered, as the full order would; false leaves everything as it
  /// was.
  bool take_digit(char32_t c) {
    if (!plain()) return false;
    const int d = digit_value(c);
    if (d < 0 && (c != '.' || entry.has_point())) return false;
    negate_next = false;
    if (d >= 0) {
      entry.add_digit(static_cast<unsigned>(d));
    } else {
      entry.add_point();
    }
    return true;
  }

  /// Takes a blank as the full order would: it ends the number being
  /// entered, if any, and asks for nothing. False leaves everything as it was.
  bool take_blank(char32_t c, State& s) {
    if (!is_blank(c) || !plain()) return false;
    negate_next = false;
    finish_entry(s);
    return true;
  }

  /// After a digit, the digits (and a first point) that follow it in
  /// [p, end) go into the number at once, as they would one by one: nothing
  /// between them can change the state. Returns where they end.
  const char* take_digit_run(const char* p, const char* end);

  /// The characters of a number literal (digits, `.`, `_`) entered one by
  /// one from the clean state, and the number pushed: what the character
  /// path does with them in any input base.
  void enter_literal(const char* p, const char* end, State& s);

  /// Pushes the number being entered (a lone sign gives zero), if any.
  void finish_entry(State& s) {
    if (entry.idle()) return;
    if (auto n = entry.finish(s.input_base)) s.push(std::move(*n));
  }
};

}  // namespace kelvo

#endif  // KELVO_ENGINE_SCANNER_H_
