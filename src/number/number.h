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

struct DecimalRecipe;  // number/decimal.h

/// Sixteen bytes. Most numbers (counters, indexes, amounts) fit a machine
/// word at whatever shift: they live in the Number, and copying or adding
/// them calls no GMP function. Any other value is one pointer to a block its
/// copies share: its GMP integer (number/store.h), or the decimal digits it
/// was typed or computed with (number/decimal.h). The most negative word is
/// never held, so every held word negates.
class Number : public NumberStorage {
 public:
  Number() = default;
  // Two overloads, not one by value: a moved-in value is moved once.
  Number(mpz_class&& unscaled, std::uint32_t shift) : NumberStorage(Form::kWord, 0, shift) {
    adopt(std::move(unscaled));
  }
  Number(const mpz_class& unscaled, std::uint32_t shift) : NumberStorage(Form::kWord, 0, shift) {
    adopt(unscaled);
  }
  /// The largest magnitude a word holds, of either sign.
  static constexpr std::int64_t kWordMax = INT64_MAX;
  /// v times 10^-shift in the word itself; |v| at most kWordMax.
  static Number from_word(std::int64_t v, std::uint32_t shift) {
    return Number(Form::kWord, v, shift);
  }
  static Number from_u32(std::uint32_t v) { return from_word(v, 0); }
  /// Decimal digit characters, most significant first: the shortest form.
  static Number from_digits(std::string digits, bool negative, std::uint32_t shift);
  static Number from_digits(std::string digits, bool negative, std::uint32_t shift,
                            const DecimalRecipe& recipe);

  std::uint32_t shift() const { return shift_; }
  /// The unscaled value as a GMP integer. A word is given a block of its own
  /// (and is no longer held small), so a Number must not be read from two
  /// threads at once; the decimal layer reads words through number/unscaled.h.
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
    if (form_ != Form::kWord) return wide_bit_length();
    const std::int64_t w = payload_.word;
    const auto m = w < 0 ? 0 - static_cast<std::uint64_t>(w) : static_cast<std::uint64_t>(w);
    return m == 0 ? 0 : 64 - static_cast<std::uint64_t>(__builtin_clzll(m));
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
  /// a becomes add(a, b) (subtract(a, b)) in its own storage; inline for
  /// two words at one shift, the sum of every counter and amount.
  static void add_to(Number& a, const Number& b) {
    std::int64_t r;
    if (a.form_ == Form::kWord && b.form_ == Form::kWord && a.shift_ == b.shift_ &&
        !__builtin_add_overflow(a.payload_.word, b.payload_.word, &r) && r != INT64_MIN) {
      a.payload_.word = r;
      return;
    }
    sum_wide<false>(a, b);
  }
  static void subtract_from(Number& a, const Number& b) {
    std::int64_t r;
    if (a.form_ == Form::kWord && b.form_ == Form::kWord && a.shift_ == b.shift_ &&
        !__builtin_sub_overflow(a.payload_.word, b.payload_.word, &r) && r != INT64_MIN) {
      a.payload_.word = r;
      return;
    }
    sum_wide<true>(a, b);
  }
  static Number multiply(const Number& a, const Number& b);
  /// a becomes multiply(a, b) in its own storage (b may be a): a factorial's
  /// product grows one block, not a new one on every pass.
  static void multiply_by(Number& a, const Number& b);

  /// Not a number: the room of a holder's own object (a Value's string);
  /// only is_holder() may be asked of it.
  static Number holder() { return Number(Form::kHolder, 0, 0); }

 private:
  Number(Form form, std::int64_t word, std::uint32_t shift) : NumberStorage(form, word, shift) {}
  static int compare_forms(const Number& a, const Number& b);
  template <bool kSubtract>
  static void sum_wide(Number& a, const Number& b);  // arithmetic.cc
  const mpz_class& unscaled_slow() const;
  std::uint64_t wide_bit_length() const;
  Number negate_wide() const;
  /// Takes a GMP value, in the word when it fits.
  void adopt(mpz_class&& v);
  void adopt(const mpz_class& v);
  /// The GMP integer as the only form, to write into; settle() then moves a
  /// result that fits back into the word.
  mpz_class& big_for_write();
  void settle();
};

}  // namespace kelvo

#endif  // KELVO_NUMBER_NUMBER_H_
