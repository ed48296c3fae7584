#include "number/number.h"

#include <gmp.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "integer/parallel.h"
#include "number/powers.h"

namespace kelvo {

namespace {

// Decimal digits of |v|, or one more (GMP's estimate); 0 for zero.
std::size_t decimal_size(const mpz_class& v) {
  return sgn(v) == 0 ? 0 : mpz_sizeinbase(v.get_mpz_t(), 10);
}

// v * 10^n when it stays a held machine-word value.
bool widen_small(std::int64_t v, std::uint64_t n, std::int64_t& out) {
  if (v == 0) {
    out = 0;
    return true;
  }
  if (n > 18) return false;
  return !__builtin_mul_overflow(v, kWordTens[n], &out) && out != INT64_MIN;
}

// v / 10^n truncated toward zero.
std::int64_t narrow_small(std::int64_t v, std::uint64_t n) { return n > 18 ? 0 : v / kWordTens[n]; }

}  // namespace

Number& Number::operator=(const Number& other) {
  if (this == &other) return *this;
  shift_ = other.shift_;
  if (other.small_) {
    set_small(other.small_value_);
    decimal_.reset();
    return *this;
  }
  if (other.decimal_) {
    small_ = false;
    decimal_ = other.decimal_;
    decimal_negative_ = other.decimal_negative_;
    cached_ = false;
    return *this;
  }
  decimal_.reset();
  big_ = other.big_;
  small_ = false;
  return *this;
}

Number::Number(Number&& other) noexcept
    : shift_(other.shift_),
      small_(other.small_),
      cached_(other.cached_),
      decimal_negative_(other.decimal_negative_),
      small_value_(other.small_value_),
      decimal_(std::move(other.decimal_)),
      big_(std::move(other.big_)) {
  other.leave_zero();
}

void Number::copy_big(const Number& other) {
  if (other.decimal_) {
    decimal_ = other.decimal_;
    decimal_negative_ = other.decimal_negative_;
    return;
  }
  big_ = other.big_;
}

bool Number::word_of(const mpz_class& v, std::int64_t& out) {
  static_assert(sizeof(long) == sizeof(std::int64_t));
  if (!mpz_fits_slong_p(v.get_mpz_t())) return false;
  out = mpz_get_si(v.get_mpz_t());
  return fits_small(out);
}

void Number::adopt(mpz_class&& v) {
  if (std::int64_t w; word_of(v, w)) {
    set_small(w);
    return;
  }
  small_ = false;
  big_.emplace(std::move(v));
}

void Number::adopt(const mpz_class& v) {
  if (std::int64_t w; word_of(v, w)) {
    set_small(w);
    return;
  }
  small_ = false;
  big_.emplace(v);
}

mpz_class& Number::big_for_write() {
  if (small_) {
    if (!cached_) cache_big();
    small_ = false;
  } else if (decimal_) {
    const mpz_class& v = decimal_value();
    // A negative decimal's value is already our own cache in big_.
    if (!big_ || &v != &*big_) big_.emplace(v);
    decimal_.reset();
  }
  return big_.own();
}

void Number::settle() {
  if (small_) return;
  if (std::int64_t w; word_of(*big_, w)) {
    small_value_ = w;
    small_ = true;
    cached_ = true;  // big_ still holds the same value
  }
}

void Number::cache_big() const {
  mpz_set_si(big_.spare().get_mpz_t(), small_value_);
  cached_ = true;
}

const mpz_class& Number::decimal_value() const {
  const Decimal& d = *decimal_;
  if (!d.binary) {
    mpz_class& v = d.binary.emplace();
    if (d.divisor != 0) {
      // The quotient again, in binary: a power and one division by a word.
      v = power_of_ten(d.widen);
      v *= static_cast<long>(d.dividend);
      mpz_abs(v.get_mpz_t(), v.get_mpz_t());
      mpz_tdiv_q_ui(v.get_mpz_t(), v.get_mpz_t(), d.divisor);
    } else {
      // GMP's conversion is subquadratic, like the conversion back; a huge
      // one is cut into parallel parts.
      integer::set_str(v.get_mpz_t(), d.digits.c_str(), d.digits.size(), 10);
    }
  }
  if (!decimal_negative_) return *d.binary;
  if (!cached_) {
    mpz_neg(big_.spare().get_mpz_t(), d.binary->get_mpz_t());
    cached_ = true;
  }
  return *big_;
}

Number Number::from_digits(std::string digits, bool negative, std::uint32_t shift,
                           const Decimal& recipe) {
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return from_small(0, shift);
  if (digits.size() - first <= 18) {
    std::int64_t v = 0;
    for (std::size_t i = first; i < digits.size(); ++i) v = v * 10 + (digits[i] - '0');
    return from_small(negative ? -v : v, shift);
  }
  digits.erase(0, first);
  Decimal d = recipe;
  d.digits = std::move(digits);
  return from_decimal(std::make_shared<const Decimal>(std::move(d)), negative, shift);
}

Number Number::from_digits(std::string digits, bool negative, std::uint32_t shift) {
  return from_digits(std::move(digits), negative, shift, Decimal());
}

std::uint64_t Number::decimal_bit_length() const {
  const mpz_class& m = unscaled();
  return sgn(m) == 0 ? 0 : mpz_sizeinbase(m.get_mpz_t(), 2);
}

bool Number::is_whole() const {
  if (shift_ == 0 || is_zero()) return true;
  if (small_) {
    // A non-zero word is below 10^19, so no multiple of a larger power.
    return shift_ <= 18 && small_value_ % kWordTens[shift_] == 0;
  }
  if (decimal_) {
    // Non-zero: whole exactly when its last shift digits are zeros.
    const std::string& d = decimal_->digits;
    return d.size() > shift_ && d.find_first_not_of('0', d.size() - shift_) == std::string::npos;
  }
  const mpz_class& m = *big_;
  // 0 < |m| < 10^shift cannot be a multiple of 10^shift.
  if (decimal_size(m) <= shift_) return false;
  return mpz_divisible_p(m.get_mpz_t(), power_of_ten(shift_).get_mpz_t()) != 0;
}

Number Number::rescale(std::uint32_t t) const {
  if (t == shift_) return *this;
  if (small_) {
    if (t < shift_) return from_small(narrow_small(small_value_, shift_ - t), t);
    std::int64_t w;
    if (widen_small(small_value_, t - shift_, w)) return from_small(w, t);
  }
  const mpz_class& m = unscaled();
  if (t > shift_) {
    if (is_zero()) return Number(mpz_class(), t);
    return Number(m * power_of_ten(t - shift_), t);
  }
  // Dividing by ten s - t times, dropping the remainder each time, is one
  // truncating division by 10^(s-t); when |m| has no more than s - t digits
  // the quotient is zero without building the power.
  if (decimal_size(m) <= shift_ - t) return Number(mpz_class(), t);
  mpz_class q;
  mpz_tdiv_q(q.get_mpz_t(), m.get_mpz_t(), power_of_ten(shift_ - t).get_mpz_t());
  return Number(std::move(q), t);
}

int Number::compare_forms(const Number& a, const Number& b) {
  if (a.small_ && b.small_) {
    std::int64_t x = a.small_value_;
    std::int64_t y = b.small_value_;
    // Equal shifts were taken inline by compare.
    if ((a.shift_ < b.shift_ && widen_small(x, b.shift_ - a.shift_, x)) ||
        (a.shift_ > b.shift_ && widen_small(y, a.shift_ - b.shift_, y))) {
      return (x > y) - (x < y);
    }
  }
  if (a.shift_ == b.shift_) {
    const int c = cmp(a.unscaled(), b.unscaled());
    return (c > 0) - (c < 0);
  }
  const int sa = a.sign();
  const int sb = b.sign();
  if (sa != sb || sa == 0) return (sa > sb) - (sa < sb);
  // Same sign, both non-zero. The decimal exponent digits(m) - shift is known
  // to within one, so magnitudes two or more orders apart are ordered without
  // rescaling (which could otherwise build a huge power of ten for a tiny
  // number with a huge shift).
  const std::int64_t ea = static_cast<std::int64_t>(decimal_size(a.unscaled())) - a.shift_;
  const std::int64_t eb = static_cast<std::int64_t>(decimal_size(b.unscaled())) - b.shift_;
  int magnitude;
  if (ea - eb >= 2) {
    magnitude = 1;
  } else if (eb - ea >= 2) {
    magnitude = -1;
  } else if (a.shift_ < b.shift_) {
    magnitude = mpz_cmpabs(a.rescale(b.shift_).unscaled().get_mpz_t(), b.unscaled().get_mpz_t());
  } else {
    magnitude = mpz_cmpabs(a.unscaled().get_mpz_t(), b.rescale(a.shift_).unscaled().get_mpz_t());
  }
  magnitude = (magnitude > 0) - (magnitude < 0);
  return sa > 0 ? magnitude : -magnitude;
}

std::size_t Number::hash() const {
  // Equal values meet once trailing zero fraction digits are dropped.
  if (is_zero()) return 0;
  mpz_class v = unscaled();
  std::uint32_t s = shift_;
  if (s > 0 && mpz_divisible_ui_p(v.get_mpz_t(), 10)) {
    mpz_class stripped;
    const mp_bitcnt_t removed =
        mpz_remove(stripped.get_mpz_t(), v.get_mpz_t(), mpz_class(10).get_mpz_t());
    if (removed <= s) {
      v = std::move(stripped);
      s -= static_cast<std::uint32_t>(removed);
    } else {
      v = stripped * power_of_ten(static_cast<std::uint32_t>(removed - s));
      s = 0;
    }
  }
  std::size_t h = std::hash<std::string>{}(v.get_str(16));
  return h ^ (static_cast<std::size_t>(s) * 0x9E3779B97F4A7C15ull);
}

std::optional<std::uint32_t> Number::to_u32() const {
  if (small_) {
    const std::int64_t i = narrow_small(small_value_, shift_);
    if (i < 0 || i > 0xFFFFFFFFll) return std::nullopt;
    return static_cast<std::uint32_t>(i);
  }
  const mpz_class i = rescale(0).unscaled();
  if (sgn(i) < 0 || !mpz_fits_ulong_p(i.get_mpz_t())) return std::nullopt;
  const unsigned long v = mpz_get_ui(i.get_mpz_t());
  if (v > 0xFFFFFFFFul) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

std::optional<std::int32_t> Number::to_i32() const {
  if (small_) {
    const std::int64_t i = narrow_small(small_value_, shift_);
    if (i < INT32_MIN || i > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(i);
  }
  const mpz_class i = rescale(0).unscaled();
  if (!mpz_fits_slong_p(i.get_mpz_t())) return std::nullopt;
  const long v = mpz_get_si(i.get_mpz_t());
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

std::optional<std::uint64_t> Number::to_index() const {
  if (is_negative() || !is_whole()) return std::nullopt;
  if (small_) return static_cast<std::uint64_t>(narrow_small(small_value_, shift_));
  const mpz_class i = rescale(0).unscaled();
  if (!mpz_fits_ulong_p(i.get_mpz_t())) return std::nullopt;
  return static_cast<std::uint64_t>(mpz_get_ui(i.get_mpz_t()));
}

}  // namespace kelvo
