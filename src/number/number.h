// Number: a decimal fixed-point number of unlimited size, unscaled value times
// ten to the minus shift. The shift is never normalised. Division, powers and
// roots are in number/arithmetic.h, text in number/format.h.
#ifndef KELVO_NUMBER_NUMBER_H_
#define KELVO_NUMBER_NUMBER_H_

#include <gmpxx.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "number/store.h"

namespace kelvo {

struct DecimalStore;   // number/decimal.h
struct DecimalRecipe;  // number/decimal.h

/// Sixteen bytes. Most numbers a program handles (counters, indexes,
/// amounts) fit a machine word, at whatever shift: they live in the Number
/// itself and are worked on with plain integer arithmetic, so copying or
/// adding them calls no GMP function and allocates nothing. Any other value
/// is one pointer to a block its copies share (number/store.h): its GMP
/// integer, or the decimal digits it was typed or computed with
/// (number/decimal.h). The most negative word is never held, so every held
/// word negates.
class Number {
 public:
  Number() = default;
  // A pair of overloads rather than one by value: a moved-in value is moved
  // once, not twice (each move of a GMP integer costs a call into GMP).
  Number(mpz_class&& unscaled, std::uint32_t shift) : shift_(shift) { adopt(std::move(unscaled)); }
  Number(const mpz_class& unscaled, std::uint32_t shift) : shift_(shift) { adopt(unscaled); }
  /// The largest magnitude a word holds, of either sign.
  static constexpr std::int64_t kWordMax = INT64_MAX;
  /// v times 10^-shift in the word itself; |v| at most kWordMax.
  static Number from_word(std::int64_t v, std::uint32_t shift) {
    Number n;
    n.payload_.word = v;
    n.shift_ = shift;
    return n;
  }
  static Number from_u32(std::uint32_t v) { return from_word(v, 0); }
  /// Decimal digit characters, most significant first, typed or computed in
  /// base ten (number/decimal.cc): the shortest form they fit.
  static Number from_digits(std::string digits, bool negative, std::uint32_t shift);
  static Number from_digits(std::string digits, bool negative, std::uint32_t shift,
                            const DecimalRecipe& recipe);

  Number(const Number& o) : shift_(o.shift_), form_(o.form_), negative_(o.negative_) {
    payload_ = o.payload_;
    if (form_ != Form::kWord) share();
  }
  /// A move takes the value and leaves the other a zero at its old shift.
  Number(Number&& o) noexcept : shift_(o.shift_), form_(o.form_), negative_(o.negative_) { take(o); }
  Number& operator=(const Number& o) {
    if (this != &o) *this = Number(o);
    return *this;
  }
  Number& operator=(Number&& o) noexcept {
    if (this == &o) return *this;
    if (form_ != Form::kWord) release();
    shift_ = o.shift_;
    form_ = o.form_;
    negative_ = o.negative_;
    take(o);
    return *this;
  }
  ~Number() {
    if (form_ != Form::kWord) release();
  }

  std::uint32_t shift() const { return shift_; }
  /// The unscaled value as a GMP integer. A word is given a block of its own
  /// on the call (and is no longer held small), so a Number must not be read
  /// from two threads at once; code of the decimal layer reads words through
  /// number/unscaled.h instead.
  const mpz_class& unscaled() const {
    return form_ == Form::kBig ? payload_.big->value : unscaled_slow();
  }
  /// -1, 0 or 1.
  int sign() const {
    if (form_ == Form::kWord) return (payload_.word > 0) - (payload_.word < 0);
    if (form_ == Form::kDecimal) return negative_ ? -1 : 1;
    return mpz_sgn(payload_.big->value.get_mpz_t());
  }
  bool is_zero() const { return sign() == 0; }
  bool is_negative() const { return sign() < 0; }
  /// No non-zero digit after the point (3.00 is whole).
  bool is_whole() const;
  /// Bits of the unscaled magnitude (0 for zero). Inline for a word or a
  /// GMP integer: every size check of a loop asks it.
  std::uint64_t bit_length() const {
    if (form_ == Form::kWord) return word_bits(magnitude(payload_.word));
    if (form_ == Form::kDecimal) return decimal_bit_length();
    const std::size_t limbs = mpz_size(payload_.big->value.get_mpz_t());
    if (limbs == 0) return 0;
    return (limbs - 1) * GMP_NUMB_BITS + word_bits(mpz_getlimbn(payload_.big->value.get_mpz_t(),
                                                                static_cast<mp_size_t>(limbs - 1)));
  }

  /// The same value with shift t, truncated toward zero when t is smaller.
  Number rescale(std::uint32_t t) const;
  Number negate() const {
    if (form_ == Form::kWord) return from_word(-payload_.word, shift_);
    return negate_wide();
  }
  /// -1, 0 or 1 by value, whatever the shifts.
  static int compare(const Number& a, const Number& b) {
    if (a.form_ == Form::kWord && b.form_ == Form::kWord && a.shift_ == b.shift_) {
      return (a.payload_.word > b.payload_.word) - (a.payload_.word < b.payload_.word);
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

  // Sums and products, exact; none checks sizes: callers ask number/limits.h.
  static Number add(const Number& a, const Number& b);
  static Number subtract(const Number& a, const Number& b) { return add(a, b.negate()); }
  /// a becomes add(a, b) (or subtract(a, b)), in a's own storage: inline for
  /// two words at one shift, the sum of every counter and amount.
  static void add_to(Number& a, const Number& b) {
    std::int64_t sum;
    if (a.form_ == Form::kWord && b.form_ == Form::kWord && a.shift_ == b.shift_ &&
        !__builtin_add_overflow(a.payload_.word, b.payload_.word, &sum) && sum != INT64_MIN) {
      a.payload_.word = sum;
      return;
    }
    add_to_wide(a, b);
  }
  static void subtract_from(Number& a, const Number& b) {
    std::int64_t difference;
    if (a.form_ == Form::kWord && b.form_ == Form::kWord && a.shift_ == b.shift_ &&
        !__builtin_sub_overflow(a.payload_.word, b.payload_.word, &difference) &&
        difference != INT64_MIN) {
      a.payload_.word = difference;
      return;
    }
    subtract_from_wide(a, b);
  }
  static void add_to_wide(Number& a, const Number& b);
  static void subtract_from_wide(Number& a, const Number& b);
  static Number multiply(const Number& a, const Number& b);
  /// a becomes multiply(a, b) in a's own storage (b may be a): a factorial's
  /// product grows one block instead of building a new one on every pass.
  static void multiply_by(Number& a, const Number& b);

  /// The forms, for the layer's own fast paths and for tests (every form must
  /// behave alike): a word (then word() is the unscaled value), or the
  /// decimal digits it was typed or computed with, not yet converted.
  bool held_small() const { return form_ == Form::kWord; }
  std::int64_t word() const { return payload_.word; }
  bool held_decimal() const { return form_ == Form::kDecimal; }
  const DecimalStore* decimal() const { return held_decimal() ? payload_.decimal : nullptr; }

  /// Not a number: room for one pointer-sized object of a holder's own, which
  /// the holder constructs in holder_room() and destroys before the Number
  /// goes (a Value keeps its string so). Only is_holder() may be asked of it.
  static Number holder() {
    Number n;
    n.form_ = Form::kHolder;
    return n;
  }
  bool is_holder() const { return form_ == Form::kHolder; }
  void* holder_room() { return payload_.room; }
  const void* holder_room() const { return payload_.room; }

 private:
  enum class Form : std::uint8_t { kWord, kBig, kDecimal, kHolder };
  union Payload {
    std::int64_t word = 0;
    BigStore* big;
    DecimalStore* decimal;
    alignas(void*) unsigned char room[sizeof(void*)];
  };
  static std::uint64_t magnitude(std::int64_t v) {
    return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  }
  static std::uint64_t word_bits(std::uint64_t m) {
    return m == 0 ? 0 : 64 - static_cast<std::uint64_t>(__builtin_clzll(m));
  }
  static int compare_forms(const Number& a, const Number& b);
  template <bool kSubtract>
  static void add_in_place(Number& a, const Number& b);  // arithmetic.cc
  const mpz_class& unscaled_slow() const;
  std::uint64_t decimal_bit_length() const;
  Number negate_wide() const;
  /// Takes a GMP value, in the word when it fits.
  void adopt(mpz_class&& v);
  void adopt(const mpz_class& v);
  /// The GMP integer made this value's only form, for an operation that
  /// writes into it; settle() then moves a result that fits into the word.
  mpz_class& big_for_write();
  void settle();
  void share() const;
  void release();
  void take(Number& o) noexcept {
    payload_ = o.payload_;
    o.form_ = Form::kWord;
    o.payload_.word = 0;
  }

  // Mutable for unscaled(), which gives a word a block when it is asked for.
  mutable Payload payload_;
  std::uint32_t shift_ = 0;
  mutable Form form_ = Form::kWord;
  bool negative_ = false;  // the sign of a decimal form
};

}  // namespace kelvo

#endif  // KELVO_NUMBER_NUMBER_H_
