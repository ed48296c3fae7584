// Text to binary by divide and conquer: the digits are split at the
// ladder's powers (integer/radix_ladder.h), both halves read as tasks and
// joined by one threaded product. The value is exactly GMP's. Only while a
// parallel path is open.
#ifndef KELVO_INTEGER_FROM_TEXT_H_
#define KELVO_INTEGER_FROM_TEXT_H_

#include <gmp.h>

#include <cstddef>

namespace kelvo::integer {

/// mpz_set_str(r, digits, base) for `n` digit characters of a base that is
/// not a power of two, each a digit of the base (no sign, no blank).
void from_text(mpz_ptr r, const char* digits, std::size_t n, int base);

}  // namespace kelvo::integer

#endif  // KELVO_INTEGER_FROM_TEXT_H_
