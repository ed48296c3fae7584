// The scanner: the fixed order in which a character is handled (string
// collection, comment, a command waiting for its register name, the `!`
// prefix, number entry) and the state the characters read so far have left
// open. It takes one character and says what the interpreter is to dispatch;
// strings and numbers it completes itself. The tokens are the same rules a
// run at a time, and run only while nothing is open.
#ifndef KELVO_ENGINE_SCANNER_H_
#define KELVO_ENGINE_SCANNER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "engine/chars.h"
#include "number/entry.h"
#include "state/state.h"

namespace kelvo {

/// The one way a value the input typed reaches the stack: a string or a
/// number the scanner completes and a token's literal or string all pass
/// here, along with the input base they are typed in.
class TypedValues {
 public:
  explicit TypedValues(State& s) : s_(&s) {}
  std::uint32_t input_base() const { return s_->input_base; }
  void push(Value&& v) const { s_->push(std::move(v)); }
  void push(const Value& v) const { s_->push(v); }

 private:
  State* s_;
};

/// What a character asks for once the scanner has taken it.
struct Scanned {
  enum Kind : std::uint8_t {
    Nothing,          // the scanner's own: a digit, a blank, a string, ...
    Command,          // the command of `c` (or its report as unimplemented)
    RegisterCommand,  // `command` with the register named by `c`
    ShellRefused,     // a `!` before anything but a comparison
  };
  Kind kind = Nothing;
  char32_t c = 0;
  char32_t command = 0;
  /// The comparison came after `!`.
  bool negated = false;
};

class Scanner {
 public:
  static constexpr char32_t kNoPending = 0xFFFFFFFF;

  /// One character in the fixed order. A string closed or a number ended by
  /// it goes to `out`.
  Scanned take(char32_t c, TypedValues out);

  /// The literal bytes at p (before end) taken at once, as take() would take
  /// them one by one: digits, and a first point, while a character here
  /// reaches number entry. Returns where they end (p when none is taken).
  const char* take_literal_run(const char* p, const char* end) {
    if (!plain()) return p;
    return entry_.add_run(p, end);
  }

  /// Ends the input: a number is pushed as a blank would push it, an open
  /// string gets its closing brackets and is pushed, a comment ends, and a
  /// command waiting for its register name or a `!` is dropped.
  void finish(TypedValues out);
  /// Drops whatever is open, pushing nothing.
  void reset() { *this = Scanner{}; }
  /// A new macro run: a command left waiting does not reach into it.
  void forget_pending() {
    pending_ = kNoPending;
    negate_next_ = false;
  }

  /// Whether `c` runs nothing here, so that an interrupt before it stops
  /// nothing: a blank (unless it names a register), a comment.
  bool inert(char32_t c) const {
    return in_comment_ || c == kCommentStart || (is_blank(c) && pending_ == kNoPending);
  }

  /// Nothing open: no string, comment, pending command, number or `!`.
  bool clean() const { return plain() && entry_.idle(); }
  /// Neither a string, a comment nor a pending command: a character here
  /// reaches number entry.
  bool plain() const { return bracket_depth_ == 0 && !in_comment_ && pending_ == kNoPending; }

  // What is open, for those that show it.
  std::uint32_t bracket_depth() const { return bracket_depth_; }
  const std::string& string_buffer() const { return string_buffer_; }
  bool in_comment() const { return in_comment_; }
  /// A command waiting for its register name, `!` waiting for its
  /// comparison, or kNoPending.
  char32_t pending() const { return pending_; }
  /// The pending comparison came after `!`.
  bool negate_next() const { return negate_next_; }
  const NumberEntry& entry() const { return entry_; }

 private:
  void collect(char32_t c, TypedValues out);
  /// The scanner's own characters once number entry has let them through;
  /// false for a command.
  bool take_own(char32_t c, bool negated);
  /// The only place a command starts to wait for its name.
  void wait_for_name(char32_t command, bool negated) {
    pending_ = command;
    negate_next_ = negated;
  }
  void finish_entry(TypedValues out) {
    if (entry_.idle()) return;
    if (auto n = entry_.finish(out.input_base())) out.push(std::move(*n));
  }

  NumberEntry entry_;
  std::string string_buffer_;
  std::uint32_t bracket_depth_ = 0;
  char32_t pending_ = kNoPending;
  bool in_comment_ = false;
  bool negate_next_ = false;
};

}  // namespace kelvo

#endif  // KELVO_ENGINE_SCANNER_H_
