// A Number's unscaled value as GMP's functions read it, with no GMP integer
// made for a word.
#ifndef KELVO_NUMBER_UNSCALED_H_
#define KELVO_NUMBER_UNSCALED_H_

#include <gmp.h>
#include <gmpxx.h>

#include "number/number.h"

namespace kelvo {

/// For a word, a read-only GMP integer over one limb inside this object (so
/// it is never copied); for any other form, the Number's own integer. Live
/// no longer than the Number, which must not change meanwhile.
class Unscaled {
 public:
  explicit Unscaled(const Number& n) {
    if (!n.held_small()) {
      value_ = n.unscaled().get_mpz_t();
      return;
    }
    const std::int64_t w = n.word();
    limb_ = w < 0 ? 0 - static_cast<mp_limb_t>(w) : static_cast<mp_limb_t>(w);
    value_ = mpz_roinit_n(word_, &limb_, w < 0 ? -1 : w > 0 ? 1 : 0);
  }
  Unscaled(const Unscaled&) = delete;
  Unscaled& operator=(const Unscaled&) = delete;

  mpz_srcptr get() const { return value_; }
  /// A GMP integer of the caller's own with the value.
  mpz_class copy() const { return mpz_class(value_); }

 private:
  mp_limb_t limb_ = 0;
  mpz_t word_;
  mpz_srcptr value_;
};

}  // namespace kelvo

#endif  // KELVO_NUMBER_UNSCALED_H_
