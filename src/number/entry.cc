#include "number/entry.h"

#include <gmp.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "integer/parallel.h"
#include "number/literal.h"
#include "number/powers.h"

namespace kelvo {

namespace {

// 15 digits below 16 stay below 16^15 = 2^60.
constexpr std::size_t kChunk = 15;

unsigned value_of(char c) { return value_of_digit(static_cast<unsigned char>(c)); }

// Divide and conquer: the low part is always kChunk * 2^t digits, so its
// weight base^(kChunk * 2^t) comes from a table built by squaring.
mpz_class combine(const char* d, std::size_t n, std::uint32_t base,
                  std::vector<mpz_class>& weights) {
  if (n <= kChunk) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = v * base + value_of(d[i]);
    mpz_class r;
    mpz_import(r.get_mpz_t(), 1, -1, sizeof v, 0, 0, &v);
    return r;
  }
  std::size_t t = 0;
  std::size_t low = kChunk;
  while (2 * low < n) {
    low *= 2;
    ++t;
  }
  while (weights.size() <= t) {
    if (weights.empty()) {
      weights.push_back(power_of(base, kChunk));
    } else {
      weights.push_back(weights.back() * weights.back());
    }
  }
  mpz_class high = combine(d, n - low, base, weights);
  high *= weights[t];
  high += combine(d + (n - low), low, base, weights);
  return high;
}

// At most kHeadDigits digits, formed in a machine word when they fit (face
// values above the base can still overflow it), with no text. False when
// they do not fit.
bool head_word(const char* head, std::size_t count, std::uint32_t base, std::uint64_t& small) {
  small = 0;
  if (base <= 16 && count <= kChunk) {
    // Below 16^15 = 2^60 whatever the face values: no overflow to test.
    for (std::size_t i = 0; i < count; ++i) small = small * base + value_of(head[i]);
    return true;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (__builtin_mul_overflow(small, std::uint64_t{base}, &small) ||
        __builtin_add_overflow(small, std::uint64_t{value_of(head[i])}, &small)) {
      return false;
    }
  }
  return true;
}

// The value is divided by the base f times, each time truncated at f
// decimal digits. The first division (v at shift 0 by b at scale f) gives
// Q1 = trunc(v 10^f / b) at shift f; each later one divides Q (shift f) by
// b: A = Q 10^f, B = b 10^f, so Q' = trunc(Q / b). For x >= 0,
// floor(floor(x / b) / b) = floor(x / b^2), and truncation of a negative is
// the negation of the truncation of its magnitude, so the f divisions are
// the single one trunc(v 10^f / b^f).
void divide_by_base_power(mpz_class& v, std::uint32_t base, std::uint32_t f) {
  v *= power_of_ten(f);
  mpz_tdiv_q(v.get_mpz_t(), v.get_mpz_t(), power_of(base, f).get_mpz_t());
}

}  // namespace

void NumberEntry::add_long_digit(char c) {
  if (digits_.empty()) digits_.assign(head_, head_count_);
  digits_ += c;
}

void NumberEntry::add_digit_chars(const char* chars, std::size_t n) {
  if (n == 0) return;
  has_value_ = true;
  // The count wraps exactly as n single increments would.
  if (has_point_) fraction_digits_ += static_cast<std::uint32_t>(n);
  const std::size_t take = std::min(n, kHeadDigits - head_count_);
  std::memcpy(head_ + head_count_, chars, take);
  head_count_ += take;
  if (take < n) {
    if (digits_.empty()) digits_.assign(head_, head_count_);
    digits_.append(chars + take, n - take);
  }
}

const char* NumberEntry::add_literal(const char* p, const char* end, LiteralStart start) {
  struct Typed {
    NumberEntry& entry;
    void sign() { entry.set_negative(); }
    void point_at(const char*) { entry.add_point(); }
    const char* digits(const char* from, const char* to) {
      const char* run_end = skip_digits(from, to);
      entry.add_digit_chars(from, static_cast<std::size_t>(run_end - from));
      return run_end;
    }
  } typed{*this};
  return scan_literal(p, end, typed, start);
}

void NumberEntry::add_point() {
  has_value_ = true;
  has_point_ = true;
  fraction_digits_ = 0;
}

mpz_class NumberEntry::combine_digits(const std::string& digits, std::uint32_t base) {
  mpz_class v;
  if (digits.empty()) return v;
  unsigned largest = 0;
  for (const char c : digits) largest = std::max(largest, value_of(c));
  if (largest < base) {
    // Every digit is a digit of the base: GMP's own conversion.
    integer::set_str(v.get_mpz_t(), digits.c_str(), digits.size(), static_cast<int>(base));
    return v;
  }
  std::vector<mpz_class> weights;
  return combine(digits.data(), digits.size(), base, weights);
}

std::optional<Number> NumberEntry::finish(std::uint32_t base) {
  if (!has_value_) {
    if (!negative_) return std::nullopt;
    negative_ = false;
    return Number();
  }
  const std::uint32_t f = has_point_ ? fraction_digits_ : 0;
  const bool negative = negative_;
  has_value_ = has_point_ = negative_ = false;
  fraction_digits_ = 0;
  const std::size_t head_count = head_count_;
  head_count_ = 0;
  std::uint64_t small = 0;
  const bool fits = digits_.empty() && head_word(head_, head_count, base, small);
  if (fits && small <= static_cast<std::uint64_t>(Number::kWordMax) && (f == 0 || base == 10)) {
    // The common case: the Number holds the word itself.
    const auto word = static_cast<std::int64_t>(small);
    return Number::from_word(negative ? -word : word, f);
  }
  if (!digits_.empty() && base == 10 &&
      std::all_of(digits_.begin(), digits_.end(), [](char c) { return c <= '9'; })) {
    // A long number typed in base ten keeps its digits: printing it needs no
    // conversion, and arithmetic converts it once, when it first needs to.
    Number typed = Number::from_digits(std::move(digits_), negative, f);
    digits_.clear();
    return typed;
  }
  mpz_class v;
  if (fits) {
    static_assert(sizeof(unsigned long) == sizeof(std::uint64_t));
    v = static_cast<unsigned long>(small);
  } else if (digits_.empty()) {
    v = combine_digits(std::string(head_, head_count), base);
  } else {
    v = combine_digits(digits_, base);
    digits_.clear();
  }
  if (negative) mpz_neg(v.get_mpz_t(), v.get_mpz_t());
  if (f > 0 && base != 10) divide_by_base_power(v, base, f);
  return Number(std::move(v), f);
}

}  // namespace kelvo
