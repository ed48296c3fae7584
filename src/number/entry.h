// The number being typed: digits, an optional point and an optional sign,
// turned into a Number when a character arrives that is not part of it.
#ifndef KELVO_NUMBER_ENTRY_H_
#define KELVO_NUMBER_ENTRY_H_

#include <cstdint>
#include <optional>

#include "number/number.h"

namespace kelvo {

class NumberEntry {
 public:
  /// True while digits or a point have been typed (entry_value present).
  bool has_value() const { return has_value_; }
  /// True once a point has been typed in the number being entered.
  bool has_point() const { return has_point_; }
  bool negative() const { return negative_; }
  /// Nothing typed at all: no digits, no point, no sign.
  bool idle() const { return !has_value_ && !negative_; }

  void add_digit(unsigned digit, std::uint32_t base);
  void add_point();
  void set_negative() { negative_ = true; }

  /// Completes the number: the Number to push, or none when nothing was typed.
  /// A lone sign gives zero.
  std::optional<Number> finish(std::uint32_t base);

 private:
  bool has_value_ = false;
  bool has_point_ = false;
  bool negative_ = false;
  std::uint32_t fraction_digits_ = 0;
  mpz_class value_;
};

}  // namespace kelvo

#endif  // KELVO_NUMBER_ENTRY_H_
