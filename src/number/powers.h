// Powers of small integers, shared by the number operations.
#ifndef KELVO_NUMBER_POWERS_H_
#define KELVO_NUMBER_POWERS_H_

#include <gmpxx.h>

#include <cstdint>

namespace kelvo {

inline mpz_class power_of(unsigned long base, unsigned long exponent) {
  mpz_class p;
  mpz_ui_pow_ui(p.get_mpz_t(), base, exponent);
  return p;
}

inline mpz_class power_of_ten(std::uint64_t n) { return power_of(10, n); }

}  // namespace kelvo

#endif  // KELVO_NUMBER_POWERS_H_
