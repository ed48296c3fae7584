#include "number/number.h"

#include <gmp.h>

#include <climits>
#include <cstdint>
#include <functional>

#include "number/powers.h"

namespace kelvo {

namespace {

// Decimal digits of |v|, or one more (GMP's estimate); 0 for zero.
std::size_t decimal_size(const mpz_class& v) {
  return sgn(v) == 0 ? 0 : mpz_sizeinbase(v.get_mpz_t(), 10);
}

}  // namespace

bool Number::is_whole() const {
  if (shift_ == 0 || is_zero()) return true;
  // 0 < |m| < 10^shift cannot be a multiple of 10^shift.
  if (decimal_size(unscaled_) <= shift_) return false;
  return mpz_divisible_p(unscaled_.get_mpz_t(), power_of_ten(shift_).get_mpz_t()) != 0;
}

Number Number::rescale(std::uint32_t t) const {
  if (t == shift_) return *this;
  if (t > shift_) {
    if (is_zero()) return Number(mpz_class(), t);
    return Number(unscaled_ * power_of_ten(t - shift_), t);
  }
  // Dividing by ten s - t times, dropping the remainder each time, is one
  // truncating division by 10^(s-t); when |m| has no more than s - t digits
  // the quotient is zero without building the power.
  if (decimal_size(unscaled_) <= shift_ - t) return Number(mpz_class(), t);
  mpz_class q;
  mpz_tdiv_q(q.get_mpz_t(), unscaled_.get_mpz_t(), power_of_ten(shift_ - t).get_mpz_t());
  return Number(std::move(q), t);
}

int Number::compare(const Number& a, const Number& b) {
  if (a.shift_ == b.shift_) {
    const int c = cmp(a.unscaled_, b.unscaled_);
    return (c > 0) - (c < 0);
  }
  const int sa = a.sign();
  const int sb = b.sign();
  if (sa != sb || sa == 0) return (sa > sb) - (sa < sb);
  // Same sign, both non-zero. The decimal exponent digits(m) - shift is known
  // to within one, so magnitudes two or more orders apart are ordered without
  // rescaling (which could otherwise build a huge power of ten for a tiny
  // number with a huge shift).
  const std::int64_t ea = static_cast<std::int64_t>(decimal_size(a.unscaled_)) - a.shift_;
  const std::int64_t eb = static_cast<std::int64_t>(decimal_size(b.unscaled_)) - b.shift_;
  int magnitude;
  if (ea - eb >= 2) {
    magnitude = 1;
  } else if (eb - ea >= 2) {
    magnitude = -1;
  } else if (a.shift_ < b.shift_) {
    magnitude = mpz_cmpabs(a.rescale(b.shift_).unscaled_.get_mpz_t(), b.unscaled_.get_mpz_t());
  } else {
    magnitude = mpz_cmpabs(a.unscaled_.get_mpz_t(), b.rescale(a.shift_).unscaled_.get_mpz_t());
  }
  magnitude = (magnitude > 0) - (magnitude < 0);
  return sa > 0 ? magnitude : -magnitude;
}

std::size_t Number::hash() const {
  // Equal values meet once trailing zero fraction digits are dropped.
  if (is_zero()) return 0;
  mpz_class v = unscaled_;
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
  const mpz_class i = rescale(0).unscaled_;
  if (sgn(i) < 0 || !mpz_fits_ulong_p(i.get_mpz_t())) return std::nullopt;
  const unsigned long v = mpz_get_ui(i.get_mpz_t());
  if (v > 0xFFFFFFFFul) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

std::optional<std::int32_t> Number::to_i32() const {
  const mpz_class i = rescale(0).unscaled_;
  if (!mpz_fits_slong_p(i.get_mpz_t())) return std::nullopt;
  const long v = mpz_get_si(i.get_mpz_t());
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

std::optional<std::uint64_t> Number::to_index() const {
  if (is_negative() || !is_whole()) return std::nullopt;
  const mpz_class i = rescale(0).unscaled_;
  if (!mpz_fits_ulong_p(i.get_mpz_t())) return std::nullopt;
  return static_cast<std::uint64_t>(mpz_get_ui(i.get_mpz_t()));
}

}  // namespace kelvo
