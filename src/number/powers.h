// Powers of small integers, shared by the number operations.
#ifndef KELVO_NUMBER_POWERS_H_
#define KELVO_NUMBER_POWERS_H_

#include <gmpxx.h>

#include <cstdint>

#include "integer/parallel.h"

namespace kelvo {

inline mpz_class power_of(unsigned long base, unsigned long exponent) {
  mpz_class p;
  if (exponent < 4096) {
    mpz_ui_pow_ui(p.get_mpz_t(), base, exponent);
  } else {
    integer::pow_ui(p.get_mpz_t(), mpz_class(base).get_mpz_t(), exponent);
  }
  return p;
}

/// 10^n. A thread keeps the last large one it made (up to kKeptTenDigits
/// digits, 415 KiB): a value printed in another base at a high scale, and
/// the binary value of a long quotient, ask for the power of their shift
/// again, and a copy costs far less than the power.
inline constexpr std::uint64_t kKeptTenDigits = std::uint64_t{1} << 20;
inline mpz_class power_of_ten(std::uint64_t n) {
  if (n < 64 || n > kKeptTenDigits) return power_of(10, n);
  struct Kept {
    std::uint64_t n = 0;
    mpz_class value;
  };
  thread_local Kept kept;
  if (kept.n != n) {
    mpz_ui_pow_ui(kept.value.get_mpz_t(), 10, n);
    kept.n = n;
  }
  return kept.value;
}

/// 10^n for n <= 18, all below 2^63: the powers values held in a machine
/// word are widened and narrowed by.
inline constexpr std::int64_t kWordTens[19] = {1,
                                               10,
                                               100,
                                               1000,
                                               10000,
                                               100000,
                                               1000000,
                                               10000000,
                                               100000000,
                                               1000000000,
                                               10000000000,
                                               100000000000,
                                               1000000000000,
                                               10000000000000,
                                               100000000000000,
                                               1000000000000000,
                                               10000000000000000,
                                               100000000000000000,
                                               1000000000000000000};

}  // namespace kelvo

#endif  // KELVO_NUMBER_POWERS_H_
