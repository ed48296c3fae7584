// Number: a decimal fixed-point number of unlimited size, unscaled value times
// ten to the minus shift. The shift is never normalised.
#ifndef KELVO_NUMBER_NUMBER_H_
#define KELVO_NUMBER_NUMBER_H_

#include <gmpxx.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "integer/shared_integer.h"

namespace kelvo {

class Number {
 public:
  friend class NumberEntry;  // forms a typed number in place
  Number() = default;        // zero, shift 0
  // A pair of overloads rather than one by value: a moved-in value is moved
  // once, not twice (each move of a GMP integer costs a call into GMP).
  Number(mpz_class&& unscaled, std::uint32_t shift) : shift_(shift) { adopt(std::move(unscaled)); }
  Number(const mpz_class& unscaled, std::uint32_t shift) : shift_(shift) { adopt(unscaled); }

  static Number from_u32(std::uint32_t v) { return from_small(v, 0); }

  Number(const Number& other)
      : shift_(other.shift_), small_(other.small_), small_value_(other.small_value_) {
    if (!other.small_) copy_big(other);
  }
  // A move takes every member, the GMP integer (value, cache or spare) as a
  // handle, and leaves the other a zero. Out of line: inlined into the moves
  // of a variant holding a Number, it makes GCC warn of uninitialised reads.
  Number(Number&& other) noexcept;
  Number& operator=(const Number& other);
  Number& operator=(Number&& other) noexcept {
    if (this == &other) return *this;
    shift_ = other.shift_;
    small_ = other.small_;
    cached_ = other.cached_;
    decimal_negative_ = other.decimal_negative_;
    small_value_ = other.small_value_;
    decimal_ = std::move(other.decimal_);
    big_.swap(other.big_);  // ours, if any, is the other's spare now
    other.leave_zero();
    return *this;
  }
  ~Number() = default;

  std::uint32_t shift() const { return shift_; }
  /// The unscaled value as a GMP integer. A value held in a machine word is
  /// given a GMP copy on the first call (kept until the value changes), so
  /// a Number must not be read from two threads at once.
  const mpz_class& unscaled() const {
    if (small_) {
      if (!cached_) cache_big();
      return *big_;
    }
    if (decimal_) return decimal_value();
    return *big_;
  }

  /// -1, 0 or 1.
  int sign() const {
    if (small_) return (small_value_ > 0) - (small_value_ < 0);
    if (decimal_) return decimal_negative_ ? -1 : 1;
    return sgn(*big_);
  }
  bool is_zero() const { return sign() == 0; }
  bool is_negative() const { return sign() < 0; }
  /// No non-zero digit after the point (3.00 is whole).
  bool is_whole() const;
  /// Bits of the unscaled magnitude (0 for zero). Inline for a word or a
  /// GMP integer: every size check of a loop asks it.
  std::uint64_t bit_length() const {
    if (small_) return word_bits(magnitude_of(small_value_));
    if (decimal_) return decimal_bit_length();
    const __mpz_struct* z = big_->get_mpz_t();
    const std::uint64_t limbs =
        static_cast<std::uint64_t>(z->_mp_size < 0 ? -z->_mp_size : z->_mp_size);
    if (limbs == 0) return 0;
    return (limbs - 1) * GMP_NUMB_BITS + word_bits(z->_mp_d[limbs - 1]);
  }

  /// The same value with shift t, truncated toward zero when t is smaller.
  Number rescale(std::uint32_t t) const;
  Number negate() const {
    // A machine-word value is never the most negative one, so it negates.
    if (small_) return from_small(-small_value_, shift_);
    if (decimal_) return from_decimal(decimal_, !decimal_negative_, shift_);
    return Number(-unscaled(), shift_);
  }

  /// -1, 0 or 1 by value, whatever the shifts.
  static int compare(const Number& a, const Number& b) {
    if (a.small_ && b.small_ && a.shift_ == b.shift_) {
      return (a.small_value_ > b.small_value_) - (a.small_value_ < b.small_value_);
    }
    return compare_forms(a, b);
  }
  static bool equals(const Number& a, const Number& b) { return compare(a, b) == 0; }
  /// A hash that agrees with equals: equal values hash alike at any shift.
  std::size_t hash() const;

  /// The integer part (truncated toward zero) when it fits, else none.
  std::optional<std::uint32_t> to_u32() const;
  std::optional<std::int32_t> to_i32() const;
  /// The value when it is a whole number from 0 to 2^64 - 1, else none.
  std::optional<std::uint64_t> to_index() const;

  /// The number's text in `base` (2 to 36): upper case, no leading zero before
  /// the point, every fraction digit that the shift holds.
  std::string to_text(std::uint32_t base) const;
  /// An upper bound of the length of to_text(base), computed without
  /// converting (so a printer can refuse a text that would not fit memory).
  std::uint64_t text_length_bound(std::uint32_t base) const;

  /// The character codes (0 to 255, one byte each) that writing the number
  /// in base 256 at `scale` produces, in the order they are written.
  std::string base256_codes(std::uint32_t scale) const;

  // Arithmetic. Each computes exactly the specified value and shift; none
  // checks sizes: callers ask the limits in number/limits.h first.
  static Number add(const Number& a, const Number& b);
  static Number subtract(const Number& a, const Number& b) { return add(a, b.negate()); }
  /// a becomes add(a, b) (or subtract(a, b)), in a's own storage: the
  /// common sum of a loop counter allocates nothing.
  /// Inline for two words at one shift, the sum of every counter and
  /// amount; the rest out of line.
  static void add_to(Number& a, const Number& b) {
    std::int64_t sum;
    if (a.small_ && b.small_ && a.shift_ == b.shift_ &&
        !__builtin_add_overflow(a.small_value_, b.small_value_, &sum) && fits_small(sum)) {
      a.set_small(sum);
      return;
    }
    add_to_wide(a, b);
  }
  static void subtract_from(Number& a, const Number& b) {
    std::int64_t difference;
    if (a.small_ && b.small_ && a.shift_ == b.shift_ &&
        !__builtin_sub_overflow(a.small_value_, b.small_value_, &difference) &&
        fits_small(difference)) {
      a.set_small(difference);
      return;
    }
    subtract_from_wide(a, b);
  }
  static void add_to_wide(Number& a, const Number& b);
  static void subtract_from_wide(Number& a, const Number& b);
  static Number multiply(const Number& a, const Number& b);
  /// a becomes multiply(a, b), in a's own storage (b may be a): a product
  /// that replaces its operand, as in a loop forming a factorial, grows one
  /// block instead of building a new one on every pass.
  static void multiply_by(Number& a, const Number& b);
  /// a / b truncated toward zero to k fraction digits; b must not be zero.
  static Number divide(const Number& a, const Number& b, std::uint32_t k);
  /// a - q * b for the quotient q of divide, shift max(a.shift, b.shift) + k.
  static Number remainder(const Number& a, const Number& b, std::uint32_t k);
  static std::pair<Number, Number> divide_with_remainder(const Number& a, const Number& b,
                                                         std::uint32_t k);
  /// x to the integer part of y; a negative exponent divides 1 by the power
  /// at scale k. x must not be zero when the exponent is negative.
  static Number power(const Number& x, const Number& y, std::uint32_t k);
  /// The square-and-multiply remainder loop; m must not be zero and y must
  /// not be negative.
  static Number modular_power(const Number& x, const Number& y, const Number& m);
  /// The last guess of the Newton iteration at shift max(n.shift, k);
  /// n must not be negative.
  static Number square_root(const Number& n, std::uint32_t k);
  /// square_root, or none when the rare values whose result depends on the
  /// path of the guesses would take more than about `max_work` limb passes.
  static std::optional<Number> square_root_within(const Number& n, std::uint32_t k,
                                                  std::uint64_t max_work);

  /// The bytes of storage the value counts as holding beyond the Number
  /// itself, from its form alone (never from a cache or a shared block, so a
  /// value counts the same from when it is made until it changes): a
  /// value of up to two words counts none, a longer one its words, one kept
  /// as decimal digits its digits.
  std::uint64_t storage_bytes() const {
    if (small_) return 0;
    if (decimal_) return decimal_->digits.size();
    const int size = big_->get_mpz_t()->_mp_size;
    const auto limbs = static_cast<std::uint64_t>(size < 0 ? -size : size);
    return limbs <= 2 ? 0 : limbs * sizeof(mp_limb_t);
  }

  /// True when the value is held in a machine word (for tests: both forms
  /// must behave alike).
  bool held_small() const { return small_; }
  /// True when the value is held as the decimal digits it was typed or
  /// computed with, not yet converted to binary (for tests, likewise).
  bool held_decimal() const { return !small_ && decimal_ != nullptr; }

 private:
  // Most numbers a program handles (counters, indexes, amounts) fit a
  // machine word; they are held there and worked on with plain integer
  // arithmetic, so copying them or adding them calls no GMP function. The
  // most negative word is never held, so every held value negates.
  static constexpr std::int64_t kSmallMax = INT64_MAX;
  static bool fits_small(std::int64_t v) { return v >= -kSmallMax; }
  /// v's value when it is one a Number holds in a word.
  static bool word_of(const mpz_class& v, std::int64_t& out);
  static int compare_forms(const Number& a, const Number& b);
  static std::uint64_t magnitude_of(std::int64_t v) {
    return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  }
  static std::uint64_t word_bits(std::uint64_t m) {
    return m == 0 ? 0 : 64 - static_cast<std::uint64_t>(__builtin_clzll(m));
  }
  std::uint64_t decimal_bit_length() const;
  // Defined and used in arithmetic.cc only; a template, so neither the sum
  // of a loop counter nor its difference tests which of the two it is.
  template <bool kSubtract>
  static bool small_sum(const Number& a, const Number& b, std::int64_t& out);
  template <bool kSubtract>
  static void add_in_place(Number& a, const Number& b);

  static Number from_small(std::int64_t v, std::uint32_t shift) {
    Number n;
    n.small_value_ = v;
    n.shift_ = shift;
    return n;
  }
  void set_small(std::int64_t v) {
    small_ = true;
    small_value_ = v;
    cached_ = false;
  }
  /// Takes a GMP value, in a machine word when it fits.
  void adopt(mpz_class&& v);
  void adopt(const mpz_class& v);
  /// The GMP form, made the value's only form, for an operation that
  /// writes into it; settle() afterwards moves a fitting result back into a
  /// machine word.
  mpz_class& big_for_write();
  void settle();
  void cache_big() const;
  const mpz_class& decimal_value() const;
  /// A value from its decimal digits: no leading zero, at least one
  /// non-zero digit, more than fit a word.
  struct Decimal {
    std::string digits;
    /// When divisor is not zero, the digits are those of the quotient
    /// trunc(|dividend| 10^widen / divisor), which gives the binary value
    /// far quicker than converting the digits.
    std::int64_t dividend = 0;
    std::uint64_t widen = 0;
    std::uint64_t divisor = 0;
    /// The magnitude in binary, made on first use and shared by every copy.
    mutable std::optional<mpz_class> binary;
  };
  static Number from_decimal(std::shared_ptr<const Decimal> digits, bool negative,
                             std::uint32_t shift) {
    Number n;
    n.small_ = false;
    n.decimal_ = std::move(digits);
    n.decimal_negative_ = negative;
    n.shift_ = shift;
    return n;
  }
  /// Digits typed or computed in base ten: the shortest form they fit.
  static Number from_digits(std::string digits, bool negative, std::uint32_t shift,
                            const Decimal& recipe);
  static Number from_digits(std::string digits, bool negative, std::uint32_t shift);
  /// divide() by long division in base ten, for a dividend held in a word
  /// (only then is the quotient's binary value, should it be needed, a power
  /// and a division by a word, never a conversion of its digits) and the
  /// divisor's magnitude widened into a word; none when the quotient is too
  /// short to pay.
  static std::optional<Number> divide_decimal(const Number& a, std::uint64_t divisor,
                                              bool negative_divisor, std::uint32_t k,
                                              std::uint64_t widen_a);
  void copy_big(const Number& other);
  /// What a moved-from number holds: zero (at its old shift), with any GMP
  /// integer it still has as spare storage.
  void leave_zero() noexcept {
    small_ = true;
    small_value_ = 0;
    cached_ = false;
  }

  // Three forms: small_ (the value is small_value_); decimal_ set (the
  // value is the digits, negated when decimal_negative_); otherwise big_.
  // In the first two, big_ is a cache of the value when cached_, else
  // spare storage or absent (a positive decimal's value is the binary
  // magnitude its copies share). A big value's copies share its integer
  // until one of them changes. A big value printed in base ten is mostly
  // its conversion to decimal; a value that was typed in base ten or came
  // from a long division keeps its digits, so printing it converts
  // nothing, and only arithmetic on it converts it to binary, once.
  std::uint32_t shift_ = 0;
  bool small_ = true;
  mutable bool cached_ = false;
  bool decimal_negative_ = false;
  std::int64_t small_value_ = 0;
  std::shared_ptr<const Decimal> decimal_;
  mutable integer::SharedInteger big_;
};

}  // namespace kelvo

#endif  // KELVO_NUMBER_NUMBER_H_
