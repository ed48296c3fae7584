#include "number/entry.h"

namespace kelvo {

void NumberEntry::add_digit(unsigned digit, std::uint32_t base) {
  if (!has_value_) {
    has_value_ = true;
    value_ = 0;
  }
  value_ = value_ * base + digit;
  if (has_point_) ++fraction_digits_;
}

void NumberEntry::add_point() {
  if (!has_value_) {
    has_value_ = true;
    value_ = 0;
  }
  has_point_ = true;
  fraction_digits_ = 0;
}

std::optional<Number> NumberEntry::finish(std::uint32_t base) {
  if (!has_value_) {
    if (!negative_) return std::nullopt;
    negative_ = false;
    return Number();
  }
  mpz_class v = std::move(value_);
  if (negative_) v = -v;
  std::uint32_t shift = 0;
  if (has_point_ && fraction_digits_ > 0) {
    shift = fraction_digits_;
    if (base != 10) {
      // value / base^f truncated at f decimal digits.
      mpz_class scaled = v;
      mpz_class ten_f, base_f;
      mpz_ui_pow_ui(ten_f.get_mpz_t(), 10, fraction_digits_);
      mpz_ui_pow_ui(base_f.get_mpz_t(), base, fraction_digits_);
      scaled *= ten_f;
      mpz_tdiv_q(scaled.get_mpz_t(), scaled.get_mpz_t(), base_f.get_mpz_t());
      v = scaled;
    }
  }
  has_value_ = has_point_ = negative_ = false;
  fraction_digits_ = 0;
  value_ = 0;
  return Number(std::move(v), shift);
}

}  // namespace kelvo
