#include "number/number.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <functional>

namespace kelvo {

namespace {

mpz_class power_of_ten(std::uint32_t n) {
  mpz_class p;
  mpz_ui_pow_ui(p.get_mpz_t(), 10, n);
  return p;
}

}  // namespace

bool Number::is_whole() const {
  if (shift_ == 0 || is_zero()) return true;
  return mpz_divisible_p(unscaled_.get_mpz_t(), power_of_ten(shift_).get_mpz_t()) != 0;
}

Number Number::rescale(std::uint32_t t) const {
  if (t == shift_) return *this;
  if (t > shift_) return Number(unscaled_ * power_of_ten(t - shift_), t);
  mpz_class q;
  mpz_tdiv_q(q.get_mpz_t(), unscaled_.get_mpz_t(), power_of_ten(shift_ - t).get_mpz_t());
  return Number(std::move(q), t);
}

int Number::compare(const Number& a, const Number& b) {
  int c;
  if (a.shift_ == b.shift_) {
    c = cmp(a.unscaled_, b.unscaled_);
  } else if (a.shift_ < b.shift_) {
    c = cmp(a.rescale(b.shift_).unscaled_, b.unscaled_);
  } else {
    c = cmp(a.unscaled_, b.rescale(a.shift_).unscaled_);
  }
  return (c > 0) - (c < 0);
}

std::size_t Number::hash() const {
  // Strip trailing zero fraction digits so that equal values meet.
  mpz_class v = unscaled_;
  std::uint32_t s = shift_;
  while (s > 0 && v != 0 && mpz_divisible_ui_p(v.get_mpz_t(), 10)) {
    v /= 10;
    --s;
  }
  if (v == 0) s = 0;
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

std::string Number::to_text(std::uint32_t base) const {
  std::string digits = mpz_class(abs(unscaled_)).get_str(10);
  std::string text = sgn(unscaled_) < 0 ? "-" : "";
  if (shift_ == 0 && base != 10) {
    digits = mpz_class(abs(unscaled_)).get_str(static_cast<int>(base));
  }
  if (shift_ == 0) {
    text += digits;
  } else if (digits.size() < shift_) {
    text += '.';
    text.append(shift_ - digits.size(), '0');
    text += digits;
  } else {
    text.append(digits, 0, digits.size() - shift_);
    text += '.';
    text.append(digits, digits.size() - shift_, std::string::npos);
  }
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

}  // namespace kelvo
