// Evaluating a stream of bytes: UTF-8 characters to the calculator, with its
// macros run and its quit requests obeyed. The front end reads every input
// through this, and so does the embedding interface, so both decode alike.
#ifndef KELVO_LIB_INPUT_TEXT_H_
#define KELVO_LIB_INPUT_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "lib/calculator.h"
#include "lib/commands.h"

namespace kelvo {

/// What a byte source's next() returns besides a byte (0 to 255).
inline constexpr int kBytesEnd = -1;
inline constexpr int kBytesFailed = -2;

/// One item of an input's character stream.
struct NextChar {
  enum Kind { Char, End, ReadFailure, DecodeFailure };
  Kind kind = End;
  char32_t c = 0;
  /// ReadFailure: the system's error text. DecodeFailure: the whole message,
  /// "unable to parse [..] as UTF-8: {reason}".
  std::string message;
};

/// Bytes of an in-memory text, with the interface of a byte reader.
class TextBytes {
 public:
  explicit TextBytes(std::string_view text) : text_(text) {}
  int next() { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : kBytesEnd; }
  const unsigned char* buffered(std::size_t& count) const {
    count = text_.size() - pos_;
    return reinterpret_cast<const unsigned char*>(text_.data()) + pos_;
  }
  void skip(std::size_t n) { pos_ += n; }
  const std::string& error_text() const { return none_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::string none_;
};

/// The decoding failure message for the bytes taken for one character;
/// `at_end` tells whether the end of input cut the collection short.
std::string decode_failure_message(const unsigned char* bytes, std::size_t count, bool at_end);

template <class Bytes>
NextChar next_char_from(Bytes& in, int b0);

/// Reads one character: the lead byte says how many bytes to take, every byte
/// taken is consumed, and the result must be well-formed UTF-8.
template <class Bytes>
NextChar next_char(Bytes& in) {
  return next_char_from(in, in.next());
}

/// next_char for a lead byte (or end or failure) already taken from `in`.
template <class Bytes>
NextChar next_char_from(Bytes& in, const int b0) {
  NextChar r;
  if (b0 >= 0 && b0 < 0x80) {
    r.kind = NextChar::Char;
    r.c = static_cast<char32_t>(b0);
    return r;
  }
  if (b0 == kBytesEnd) return r;
  if (b0 == kBytesFailed) {
    r.kind = NextChar::ReadFailure;
    r.message = in.error_text();
    return r;
  }
  std::size_t want = 1;
  if ((b0 & 0xE0) == 0xC0) {
    want = 2;
  } else if ((b0 & 0xF0) == 0xE0) {
    want = 3;
  } else if ((b0 & 0xF8) == 0xF0) {
    want = 4;
  }
  unsigned char buf[4] = {static_cast<unsigned char>(b0)};
  std::size_t have = 1;
  bool at_end = false;
  while (have < want) {
    const int b = in.next();
    if (b == kBytesEnd) {
      at_end = true;
      break;
    }
    if (b == kBytesFailed) {
      r.kind = NextChar::ReadFailure;
      r.message = in.error_text();
      return r;
    }
    buf[have++] = static_cast<unsigned char>(b);
  }
  std::string failure = decode_failure_message(buf, have, at_end);
  if (!failure.empty()) {
    r.kind = NextChar::DecodeFailure;
    r.message = std::move(failure);
    return r;
  }
  char32_t c = static_cast<char32_t>(b0) & (0x7Fu >> want);
  for (std::size_t i = 1; i < have; ++i) c = (c << 6) | (buf[i] & 0x3Fu);
  r.kind = NextChar::Char;
  r.c = c;
  return r;
}

/// After a digit has started or continued a number: the digits (and a first
/// point) that follow it in what `in` has already read go into the number
/// at once, as they would one by one, since nothing between them can change
/// the scanner's state.
template <class Bytes>
void take_digit_run(Calculator& calc, Bytes& in) {
  std::size_t n = 0;
  const unsigned char* p = in.buffered(n);
  std::size_t start = 0;
  std::size_t i = 0;
  for (;;) {
    while (i < n && is_digit(p[i])) ++i;
    if (i == n || p[i] != '.' || calc.entry.has_point()) break;
    calc.entry.add_digit_chars(reinterpret_cast<const char*>(p) + start, i - start);
    calc.entry.add_point();
    start = ++i;
  }
  calc.entry.add_digit_chars(reinterpret_cast<const char*>(p) + start, i - start);
  in.skip(i);
}

/// The digits 0-9 from p on appended to v in base ten (v wraps when they are
/// many); returns the first byte that is no such digit, which must exist
/// before the end of the buffer. Two at a time: the second of a pair is read
/// only once the first was a digit, so it is never past that byte.
inline const unsigned char* append_decimal_digits(const unsigned char* p, std::uint64_t& v) {
  for (;;) {
    const auto d0 = static_cast<unsigned>(p[0] - '0');
    if (d0 >= 10) return p;
    const auto d1 = static_cast<unsigned>(p[1] - '0');
    if (d1 >= 10) {
      v = v * 10 + d0;
      return p + 1;
    }
    v = v * 100 + (d0 * 10 + d1);
    p += 2;
  }
}

/// A number typed in base ten at p: an optional `_`, digits 0-9 with at
/// most one point, at most NumberEntry::kWordDigits digits, then a byte that
/// ends it. A byte that is none of 0-9 `.` `_` must follow p in the buffer,
/// so the number's bytes can be read without bound tests. The byte after
/// the number only ends it if it reaches number entry as a character of its
/// own: a digit A-F would continue the number, `#` would start a comment
/// inside it, and a byte above 0x7F may turn out to be no character at all,
/// which leaves the number open. Null when the character path must take
/// it; else where the number ends, with its value (signed) and count of
/// fraction digits, the operands of NumberEntry::typed_decimal.
inline const unsigned char* scan_whole_decimal(const unsigned char* p, std::int64_t& unscaled,
                                               std::uint32_t& fraction) {
  const bool negative = *p == '_';
  if (negative) ++p;
  const unsigned char* const first = p;
  std::uint64_t v = 0;  // wraps for a long number, which is declined below
  p = append_decimal_digits(p, v);
  std::size_t digits = static_cast<std::size_t>(p - first);
  fraction = 0;
  if (*p == '.') {
    const unsigned char* const point = ++p;
    p = append_decimal_digits(p, v);
    fraction = static_cast<std::uint32_t>(p - point);
    digits += fraction;
  } else if (p == first) {
    return nullptr;  // a `_` on its own, or before a digit A-F
  }
  if (digits > NumberEntry::kWordDigits) return nullptr;
  const unsigned char after = *p;
  if (after >= 0x80 || after == '#' || (after >= 'A' && after <= 'F')) return nullptr;
  const auto word = static_cast<std::int64_t>(v);
  unscaled = negative ? -word : word;
  return p;
}

/// How far back from the end of the buffer the last byte that can end a
/// number is looked for; past it the search would cost more than it saves.
/// A number the shortcuts take has at most 20 bytes (a sign, the digits, a
/// point), so a buffer whose last bytes are this many digits, points and
/// `_` ends inside a long number, mostly; its numbers are all left to the
/// character path, which costs time, never a different result.
inline constexpr std::ptrdiff_t kFenceLookBack = 64;

/// In the scanner's plain state in input base ten, what `in` has already
/// read is taken here as far as it needs no character of its own: blanks,
/// numbers that lie whole in the buffer, and + - * d when they cannot fail
/// (a number right before + - or * goes into the value below it without
/// being pushed). Each is what process_char would do, none writes output or
/// reads input, and none leaves the plain state. Stops before the first
/// byte that needs the character path (any other command, an error to
/// report, anything that opens a state), which stays unread.
template <class Bytes>
void take_plain_bytes(Calculator& calc, Bytes& in) {
  std::size_t n = 0;
  const unsigned char* const start = in.buffered(n);
  const unsigned char* const end = start + n;
  // After the last byte that can end a number there is at most a number
  // cut off by the end of the buffer, which the character path takes.
  const unsigned char* limit = end;
  bool numbers = false;
  for (const unsigned char* q = end; q != start && end - q < kFenceLookBack;) {
    const unsigned char b = *--q;
    if (b != '.' && b != '_' && static_cast<unsigned>(b - '0') >= 10) {
      limit = q + 1;
      numbers = true;
      break;
    }
  }
  const unsigned char* p = start;
  while (p != limit) {
    bool taken = true;
    switch (*p) {
    case ' ':
    case '\n':
    case '\t':
    case '\r': break;
    case '+': taken = commands::try_add(calc); break;
    case '-': taken = commands::try_subtract(calc); break;
    case '*': taken = commands::try_multiply(calc); break;
    case 'd': commands::duplicate_top(calc); break;
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
    case '.':
    case '_': {
      std::int64_t unscaled;
      std::uint32_t fraction;
      const unsigned char* const after =
          numbers ? scan_whole_decimal(p, unscaled, fraction) : nullptr;
      if (after == nullptr) {
        taken = false;
        break;
      }
      p = after;
      if (*p == '+' || *p == '-' || *p == '*') {
        const Number operand = NumberEntry::typed_decimal(unscaled, fraction);
        if (commands::try_join_operand(calc, static_cast<char>(*p), operand)) {
          ++p;
          continue;
        }
      }
      calc.stack.emplace_back(NumberEntry::typed_decimal(unscaled, fraction));
      continue;
    }
    default: taken = false; break;
    }
    if (!taken) break;
    ++p;
  }
  in.skip(static_cast<std::size_t>(p - start));
}

/// How the evaluation of one byte stream ended.
struct InputEnd {
  /// Continue (read to its end), or the Quit / QuitLevels that reached the
  /// top level, or Quit after a failure of the stream itself.
  Outcome outcome;
  /// The stream could not be read or was not UTF-8; already reported.
  bool failed = false;
};

/// Reports a failure of the input itself: "error reading from input: ...".
InputEnd input_failure(Calculator& calc, OutputWriter& out, std::string_view message);

/// Feeds every character of `in` to the calculator, reporting its errors and
/// running the macros it asks for, until the end, a quit request or a failure.
/// The bytes after the character that asked to quit are not read.
template <class Bytes>
InputEnd evaluate_bytes(Calculator& calc, Bytes& in, OutputWriter& out) {
  for (;;) {
    if (calc.input_base == 10 && calc.scanner_clean()) take_plain_bytes(calc, in);
    const int b = in.next();
    char32_t c;
    if (b >= 0 && b < 0x80) {
      // ASCII, nearly every byte of a program: no decoding and no NextChar.
      c = static_cast<char32_t>(b);
      if (calc.take_digit(c)) {
        take_digit_run(calc, in);
        continue;
      }
      if (calc.take_separator(c)) continue;
    } else {
      NextChar n = next_char_from(in, b);
      switch (n.kind) {
      case NextChar::Char: break;
      case NextChar::End: return InputEnd{};
      case NextChar::ReadFailure: return input_failure(calc, out, "I/O error: " + n.message);
      case NextChar::DecodeFailure: return input_failure(calc, out, n.message);
      }
      c = n.c;
    }
    Result<Outcome> r = calc.process_char(c, out);
    if (!r.ok()) {
      calc.report_error(out, r.error().message);
      continue;
    }
    if (r.value().kind == Outcome::Continue) continue;
    Outcome o = std::move(r.value());
    if (o.kind == Outcome::RunMacro) o = calc.run_macro(o, out);
    if (o.kind == Outcome::Quit || o.kind == Outcome::QuitLevels) return InputEnd{std::move(o)};
  }
}

}  // namespace kelvo

#endif  // KELVO_LIB_INPUT_TEXT_H_
