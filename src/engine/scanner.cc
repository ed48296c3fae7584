#include "engine/scanner.h"

#include <utility>

#include "commands/table.h"
#include "io/utf8.h"

namespace kelvo {

Scanned Scanner::take(char32_t c, TypedValues out) {
  // Inside brackets nothing is interpreted.
  if (bracket_depth_ > 0) {
    collect(c, out);
    return {};
  }
  // Comments come before pending commands and number entry, so both survive
  // a comment unchanged.
  if (in_comment_) {
    if (c == kCommentEnd) in_comment_ = false;
    return {};
  }
  if (c == kCommentStart) {
    in_comment_ = true;
    return {};
  }
  bool negated = false;
  if (pending_ != kNoPending) {
    const char32_t command = pending_;
    negated = negate_next_;
    forget_pending();
    // Whatever this character is, it names the register.
    if (command != kNegate) return Scanned{Scanned::RegisterCommand, c, command, negated};
    // After `!` only a comparison may follow; anything else would be an
    // operating-system command, which is refused with the rest of the line.
    if (!is_comparison(c)) {
      in_comment_ = true;
      return Scanned{Scanned::ShellRefused, c, 0, false};
    }
  }
  if (continues_literal(c, entry_.has_point())) {
    const char b = static_cast<char>(c);
    entry_.add_run(&b, &b + 1);
    return {};
  }
  finish_entry(out);
  if (take_own(c, negated)) return {};
  return Scanned{Scanned::Command, c, 0, false};
}

bool Scanner::take_own(char32_t c, bool negated) {
  if (is_blank(c)) return true;
  switch (c) {
  case kStringOpen: bracket_depth_ = 1; return true;
  case kNegate: wait_for_name(kNegate, true); return true;
  // A point here follows a number that already had one: it starts the next.
  case kPoint: entry_.add_point(); return true;
  // The sign belongs to the next number; one being typed was finished already.
  case kSign: entry_.set_negative(); return true;
  default: break;
  }
  if (!is_register_command(c)) return false;
  wait_for_name(c, negated);
  return true;
}

void Scanner::collect(char32_t c, TypedValues out) {
  if (closes_string(c, bracket_depth_)) {
    out.push(Value::string(std::move(string_buffer_)));
    string_buffer_.clear();
    return;
  }
  append_utf8(string_buffer_, c);
}

void Scanner::finish(TypedValues out) {
  // Number entry and a string exclude each other: `[` finishes the number
  // first. A comment can hold a number open (12#c then 3 gives 123).
  while (bracket_depth_ > 0) collect(kStringClose, out);
  finish_entry(out);
  reset();
}

}  // namespace kelvo
