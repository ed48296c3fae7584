// The number being typed: digits, an optional point and an optional sign,
// turned into a Number when a character arrives that is not part of it.
#ifndef KELVO_NUMBER_ENTRY_H_
#define KELVO_NUMBER_ENTRY_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "number/literal.h"
#include "number/number.h"

namespace kelvo {

class NumberEntry {
 public:
  /// True while digits or a point have been typed.
  bool has_value() const { return has_value_; }
  /// True once a point has been typed in the number being entered.
  bool has_point() const { return has_point_; }
  bool negative() const { return negative_; }
  /// Nothing typed at all: no digits, no point, no sign.
  bool idle() const { return !has_value_ && !negative_; }

  /// Digit values 0 to 15, taken at face value whatever the base: the base
  /// is applied once, by finish().
  void add_digit(unsigned digit) {
    has_value_ = true;
    if (has_point_) ++fraction_digits_;
    const char c = digit_char(digit);
    if (head_count_ < kHeadDigits) {
      head_[head_count_++] = c;
    } else {
      add_long_digit(c);
    }
  }
  /// add_digit for each of `n` digit characters ('0'-'9', 'A'-'F') at once.
  void add_digit_chars(const char* chars, std::size_t n);
  void add_point();
  void set_negative() { negative_ = true; }
  /// The number literal at p (before end) typed, each byte as if typed:
  /// from its start (a `_` may come first) or, with `start`, the rest of
  /// the number being entered. Returns the first byte after it.
  const char* add_literal(const char* p, const char* end, LiteralStart start = {});
  /// The literal bytes that go on the number being entered: digits, and the
  /// point unless it was typed.
  const char* add_run(const char* p, const char* end) {
    return add_literal(p, end, LiteralStart{false, has_point_});
  }

  /// Completes the number: the Number to push, or none when nothing was typed.
  /// A lone sign gives zero.
  std::optional<Number> finish(std::uint32_t base);

  /// At most kWordDigits decimal digits ('0'-'9') of a number typed in input
  /// base ten, of which `fraction_digits` came after the point, read by a
  /// scanner that saw the whole number at once and formed `unscaled` (their
  /// value, with the sign applied) itself, put into `n` in place (a
  /// scanner's scratch token reuses one). The result is exactly what
  /// add_digit for each digit, add_point and finish(10) would give, with no
  /// digit buffer. A point with no digit after it counts 0 fraction digits.
  static constexpr std::size_t kWordDigits = 18;  // below 10^18, well inside a word
  static void typed_decimal_into(Number& n, std::int64_t unscaled, std::uint32_t fraction_digits) {
    n = Number::from_word(unscaled, fraction_digits);
  }

  /// sum of d_i * base^(n-1-i) over the digit characters ('0'-'9', 'A'-'F')
  /// of `digits`, most significant first, whatever their size against base.
  static mpz_class combine_digits(const std::string& digits, std::uint32_t base);

 private:
  /// A digit past the first kHeadDigits.
  void add_long_digit(char c);

  bool has_value_ = false;
  bool has_point_ = false;
  bool negative_ = false;
  std::uint32_t fraction_digits_ = 0;
  /// The digits typed, as their characters; the value is formed once, when
  /// the number is finished, instead of one multiplication per digit. The
  /// first kHeadDigits stay in head_ (no allocation, no string work) and
  /// only a longer number moves them into digits_. Most numbers typed are
  /// short, and their value is then formed in a machine word, not from text.
  static constexpr std::size_t kHeadDigits = 19;
  char head_[kHeadDigits] = {};
  std::size_t head_count_ = 0;
  std::string digits_;
};

}  // namespace kelvo

#endif  // KELVO_NUMBER_ENTRY_H_
