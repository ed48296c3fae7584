#include "number/number.h"

#include <gmp.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>

#include "number/decimal.h"
#include "number/powers.h"
#include "number/unscaled.h"

namespace kelvo {

namespace {

// Decimal digits of |v|, or one more (GMP's estimate); 0 for zero.
std::size_t decimal_size(mpz_srcptr v) { return mpz_sgn(v) == 0 ? 0 : mpz_sizeinbase(v, 10); }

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

// v's value when it is one a Number holds in a word.
bool word_of(const mpz_class& v, std::int64_t& out) {
  static_assert(sizeof(long) == sizeof(std::int64_t));
  if (!mpz_fits_slong_p(v.get_mpz_t())) return false;
  out = mpz_get_si(v.get_mpz_t());
  return out != INT64_MIN;
}

}  // namespace

void NumberStorage::share() const {
  if (form_ == Form::kBig) {
    payload_.big->retain();
  } else if (form_ == Form::kDecimal) {
    payload_.decimal->retain();
  }
}

void NumberStorage::release() {
  if (form_ == Form::kBig) {
    if (payload_.big->drop()) delete payload_.big;
  } else if (form_ == Form::kDecimal) {
    if (payload_.decimal->drop()) delete payload_.decimal;
  }
}

std::size_t NumberStorage::heap_bytes() const {
  const auto limbs = [](const mpz_class& v) {
    return static_cast<std::size_t>(v.get_mpz_t()->_mp_alloc) * sizeof(mp_limb_t);
  };
  if (form_ == Form::kBig) return sizeof(BigStore) + limbs(payload_.big->value);
  if (form_ != Form::kDecimal) return 0;
  const DecimalStore& d = *payload_.decimal;
  return sizeof(DecimalStore) + d.digits.capacity() + (d.binary ? limbs(*d.binary) : 0) +
         (d.negated ? limbs(*d.negated) : 0);
}

std::uint64_t NumberStorage::storage_bytes() const {
  if (form_ == Form::kDecimal) return payload_.decimal->digits.size();
  if (form_ != Form::kBig) return 0;
  const int size = payload_.big->value.get_mpz_t()->_mp_size;
  const auto limbs = static_cast<std::uint64_t>(size < 0 ? -size : size);
  return limbs <= 2 ? 0 : limbs * sizeof(mp_limb_t);
}

void Number::adopt(mpz_class&& v) {
  if (std::int64_t w; word_of(v, w)) {
    payload_.word = w;
    return;
  }
  payload_.big = new BigStore(std::move(v));
  form_ = Form::kBig;
}

void Number::adopt(const mpz_class& v) {
  if (std::int64_t w; word_of(v, w)) {
    payload_.word = w;
    return;
  }
  payload_.big = new BigStore(v);
  form_ = Form::kBig;
}

const mpz_class& Number::unscaled_slow() const {
  if (form_ == Form::kDecimal) return payload_.decimal->value(negative_);
  // A word asked for as a GMP integer: it becomes one.
  auto* store = new BigStore();
  mpz_set_si(store->value.get_mpz_t(), payload_.word);
  payload_.big = store;
  form_ = Form::kBig;
  return store->value;
}

mpz_class& Number::big_for_write() {
  if (form_ == Form::kBig) {
    if (!payload_.big->alone()) {
      auto* mine = new BigStore(payload_.big->value);
      release();
      payload_.big = mine;
    }
    return payload_.big->value;
  }
  BigStore* store;
  if (form_ == Form::kWord) {
    store = new BigStore();
    mpz_set_si(store->value.get_mpz_t(), payload_.word);
  } else {
    store = new BigStore(payload_.decimal->value(negative_));
    release();
  }
  payload_.big = store;
  form_ = Form::kBig;
  return store->value;
}

void Number::settle() {
  if (std::int64_t w; form_ == Form::kBig && word_of(payload_.big->value, w)) {
    release();
    payload_.word = w;
    form_ = Form::kWord;
  }
}

Number Number::negate_wide() const {
  if (form_ == Form::kDecimal) {
    Number n(*this);
    n.negative_ = !negative_;
    return n;
  }
  mpz_class v;
  mpz_neg(v.get_mpz_t(), payload_.big->value.get_mpz_t());
  return Number(std::move(v), shift_);
}

std::uint64_t Number::wide_bit_length() const {
  const mpz_class& m = unscaled();  // not a word: no new block
  return sgn(m) == 0 ? 0 : mpz_sizeinbase(m.get_mpz_t(), 2);
}

bool Number::is_whole() const {
  if (shift_ == 0 || is_zero()) return true;
  if (form_ == Form::kWord) {
    // A non-zero word is below 10^19, so no multiple of a larger power.
    return shift_ <= 18 && payload_.word % kWordTens[shift_] == 0;
  }
  if (form_ == Form::kDecimal) {
    // Non-zero: whole exactly when its last shift digits are zeros.
    const std::string& d = payload_.decimal->digits;
    return d.size() > shift_ && d.find_first_not_of('0', d.size() - shift_) == std::string::npos;
  }
  mpz_srcptr m = payload_.big->value.get_mpz_t();
  // 0 < |m| < 10^shift cannot be a multiple of 10^shift.
  if (decimal_size(m) <= shift_) return false;
  return mpz_divisible_p(m, power_of_ten(shift_).get_mpz_t()) != 0;
}

Number Number::rescale(std::uint32_t t) const {
  if (t == shift_) return *this;
  if (form_ == Form::kWord) {
    if (t < shift_) return from_word(narrow_small(payload_.word, shift_ - t), t);
    std::int64_t w;
    if (widen_small(payload_.word, t - shift_, w)) return from_word(w, t);
  }
  const Unscaled m(*this);
  mpz_class r;
  if (t > shift_) {
    if (is_zero()) return from_word(0, t);
    mpz_mul(r.get_mpz_t(), m.get(), power_of_ten(t - shift_).get_mpz_t());
    return Number(std::move(r), t);
  }
  // Dividing by ten s - t times, dropping the remainder each time, is one
  // truncating division by 10^(s-t); when |m| has no more than s - t digits
  // the quotient is zero without building the power.
  if (decimal_size(m.get()) <= shift_ - t) return from_word(0, t);
  mpz_tdiv_q(r.get_mpz_t(), m.get(), power_of_ten(shift_ - t).get_mpz_t());
  return Number(std::move(r), t);
}

int Number::compare_forms(const Number& a, const Number& b) {
  if (a.form_ == Form::kWord && b.form_ == Form::kWord) {
    std::int64_t x = a.payload_.word;
    std::int64_t y = b.payload_.word;
    // Equal shifts were taken inline by compare.
    if ((a.shift_ < b.shift_ && widen_small(x, b.shift_ - a.shift_, x)) ||
        (a.shift_ > b.shift_ && widen_small(y, a.shift_ - b.shift_, y))) {
      return (x > y) - (x < y);
    }
  }
  if (a.shift_ == b.shift_) {
    const int c = mpz_cmp(Unscaled(a).get(), Unscaled(b).get());
    return (c > 0) - (c < 0);
  }
  const int sa = a.sign();
  const int sb = b.sign();
  if (sa != sb || sa == 0) return (sa > sb) - (sa < sb);
  // Same sign, both non-zero. The decimal exponent digits(m) - shift is known
  // to within one, so magnitudes two or more orders apart are ordered without
  // rescaling (which could otherwise build a huge power of ten for a tiny
  // number with a huge shift).
  const std::int64_t ea = static_cast<std::int64_t>(decimal_size(Unscaled(a).get())) - a.shift_;
  const std::int64_t eb = static_cast<std::int64_t>(decimal_size(Unscaled(b).get())) - b.shift_;
  int magnitude;
  if (ea - eb >= 2) {
    magnitude = 1;
  } else if (eb - ea >= 2) {
    magnitude = -1;
  } else if (a.shift_ < b.shift_) {
    magnitude = mpz_cmpabs(Unscaled(a.rescale(b.shift_)).get(), Unscaled(b).get());
  } else {
    magnitude = mpz_cmpabs(Unscaled(a).get(), Unscaled(b.rescale(a.shift_)).get());
  }
  magnitude = (magnitude > 0) - (magnitude < 0);
  return sa > 0 ? magnitude : -magnitude;
}

std::size_t Number::hash() const {
  // Equal values meet once trailing zero fraction digits are dropped.
  if (is_zero()) return 0;
  mpz_class v = Unscaled(*this).copy();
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
  if (form_ == Form::kWord) {
    const std::int64_t i = narrow_small(payload_.word, shift_);
    if (i < 0 || i > 0xFFFFFFFFll) return std::nullopt;
    return static_cast<std::uint32_t>(i);
  }
  const Number whole = rescale(0);
  const Unscaled i(whole);
  if (mpz_sgn(i.get()) < 0 || !mpz_fits_ulong_p(i.get())) return std::nullopt;
  const unsigned long v = mpz_get_ui(i.get());
  if (v > 0xFFFFFFFFul) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

std::optional<std::int32_t> Number::to_i32() const {
  if (form_ == Form::kWord) {
    const std::int64_t i = narrow_small(payload_.word, shift_);
    if (i < INT32_MIN || i > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(i);
  }
  const Number whole = rescale(0);
  const Unscaled i(whole);
  if (!mpz_fits_slong_p(i.get())) return std::nullopt;
  const long v = mpz_get_si(i.get());
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

std::optional<std::uint64_t> Number::to_index() const {
  if (is_negative() || !is_whole()) return std::nullopt;
  if (form_ == Form::kWord) return static_cast<std::uint64_t>(narrow_small(payload_.word, shift_));
  const Number whole = rescale(0);
  const Unscaled i(whole);
  if (!mpz_fits_ulong_p(i.get())) return std::nullopt;
  return static_cast<std::uint64_t>(mpz_get_ui(i.get()));
}

}  // namespace kelvo
