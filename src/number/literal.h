// The one rule of a number literal: an optional `_`, digits (0-9 and A-F),
// at most one point. Every reader of numbers goes through scan_literal: the
// character path's digit runs, the tokenizer, number entry and the library's
// parsing; they differ only in what they do with the digits they are shown.
#ifndef KELVO_NUMBER_LITERAL_H_
#define KELVO_NUMBER_LITERAL_H_

#include <array>
#include <cstdint>

namespace kelvo {

/// The digits in the order of their values: 0-9, then A-F. Upper case only:
/// lower-case letters are commands. A digit is taken at face value whatever
/// the input base.
inline constexpr char kDigitChars[] = "0123456789ABCDEF";
inline constexpr unsigned kDecimalDigits = 10;
inline constexpr unsigned kDigitCount = sizeof kDigitChars - 1;
/// The letter that stands for the first digit past 9.
inline constexpr char kFirstLetterDigit = kDigitChars[kDecimalDigits];

/// The sign that starts a negative literal and the point of its fraction.
inline constexpr char kSign = '_';
inline constexpr char kPoint = '.';

/// Whether the byte `offset` (as unsigned) past '0' is a digit A-F: what a
/// reader that stopped after the digits 0-9 asks of the byte it stopped at.
constexpr bool is_letter_digit_offset(unsigned offset) {
  return offset - unsigned{kFirstLetterDigit - '0'} < kDigitCount - kDecimalDigits;
}

/// The value of a character known to be a digit.
constexpr unsigned value_of_digit(char32_t d) {
  return d <= '9' ? static_cast<unsigned>(d - '0')
                  : static_cast<unsigned>(d - kFirstLetterDigit) + kDecimalDigits;
}

/// The digit value of `c`, or -1 when it is no digit.
constexpr int digit_value(char32_t c) {
  if (c - '0' < kDecimalDigits || is_letter_digit_offset(c - '0')) {
    return static_cast<int>(value_of_digit(c));
  }
  return -1;
}

constexpr bool is_digit(char32_t c) { return digit_value(c) >= 0; }
/// 0-9 alone: a number written in decimal.
constexpr bool is_decimal_digit(char32_t c) { return c - '0' < kDecimalDigits; }

/// The character of the digit `value` (0 to 15).
constexpr char digit_char(unsigned value) { return kDigitChars[value & (kDigitCount - 1)]; }

/// Whether `c` goes on a literal whose point has (or has not) been typed:
/// what number entry takes of a character.
constexpr bool continues_literal(char32_t c, bool has_point) {
  return is_digit(c) || (c == kPoint && !has_point);
}

/// is_digit for every byte, as a table: the long runs are read through it.
inline constexpr std::array<bool, 256> kDigitBytes = [] {
  std::array<bool, 256> t{};
  for (unsigned c = 0; c < 256; ++c) t[c] = is_digit(c);
  return t;
}();

/// Past the maximal run of digits at p, before end.
constexpr const char* skip_digits(const char* p, const char* end) {
  while (p != end && kDigitBytes[static_cast<unsigned char>(*p)]) ++p;
  return p;
}
/// Past the maximal run of digits at p, where a byte that is none follows.
constexpr const char* skip_terminated_digits(const char* p) {
  while (kDigitBytes[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

/// The digits 0-9 from p on appended to v in base ten (v wraps when they are
/// many); returns the first byte that is no such digit (it may be a digit
/// A-F), which must exist before the end of the bytes, with `stop` its value
/// less '0' (as unsigned). Two at a time: the second of a pair is read only
/// once the first was a digit, so it is never past that byte.
inline const char* append_decimal_digits(const char* p, std::uint64_t& v, unsigned& stop) {
  for (;;) {
    const auto d0 = static_cast<unsigned>(static_cast<unsigned char>(p[0]) - '0');
    if (d0 >= 10) {
      stop = d0;
      return p;
    }
    const auto d1 = static_cast<unsigned>(static_cast<unsigned char>(p[1]) - '0');
    if (d1 >= 10) {
      v = v * 10 + d0;
      stop = d1;
      return p + 1;
    }
    v = v * 100 + (d0 * 10 + d1);
    p += 2;
  }
}

/// Where a literal stands when its next bytes are read.
struct LiteralStart {
  /// A `_` may come first (the literal has not begun).
  bool sign = true;
  /// The point has been typed already: a point now ends the literal.
  bool has_point = false;
};

/// Reads the literal at p, up to end: the `_` if one may come (sink.sign()),
/// then runs of digits, each read by the sink (sink.digits(p, end) returns
/// the end of the maximal run of digits at p, which may be p itself, or null
/// to stop), with the one point between them (sink.point_at(p), p its
/// place; a sink that counts them apart reads the digits after the point
/// with sink.fraction_digits). Returns the first byte that is not part of
/// the literal (a second point ends it), or null when the sink stopped.
/// A sink whose bytes hold a byte that ends the literal before `end` (a
/// scanner that found one beforehand) says so with kTerminated: the bound is
/// then not tested.
template <class Sink>
constexpr const char* scan_literal(const char* p, const char* end, Sink& sink,
                                   LiteralStart start = {}) {
  constexpr bool kBounded = !requires { requires Sink::kTerminated; };
  if (start.sign && (!kBounded || p != end) && *p == kSign) {
    sink.sign();
    ++p;
  }
  p = sink.digits(p, end);
  if (p == nullptr) return nullptr;
  if (!start.has_point && (!kBounded || p != end) && *p == kPoint) {
    sink.point_at(p);
    if constexpr (requires { sink.fraction_digits(p, end); }) {
      p = sink.fraction_digits(p + 1, end);
    } else {
      p = sink.digits(p + 1, end);
    }
  }
  return p;
}

}  // namespace kelvo

#endif  // KELVO_NUMBER_LITERAL_H_
