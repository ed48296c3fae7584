// The ladder of powers both radix conversions cut at. A value of N digits
// is cut at the powers P_j = B^(D_j), D_j = D_0 2^j, D_0 at most a leaf's
// digits: each half of a cut is a task, and every cut at one level divides
// by (or multiplies by) the same power. Only while a parallel path is open.
#ifndef KELVO_INTEGER_RADIX_LADDER_H_
#define KELVO_INTEGER_RADIX_LADDER_H_

#include <gmpxx.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "integer/newton_division.h"

namespace kelvo::integer {

/// B = 2^t c with c odd: B^D = c^D 2^(tD), so a ladder keeps only the odd
/// powers c^(D_j), and a cut at B^D shifts by tD bits and divides (or
/// multiplies) by c^D alone. For base ten that makes every power, its
/// reciprocal and each product of a cut 30% shorter.
struct Ladder {
  std::vector<std::uint64_t> digits;  // D_j
  std::vector<mpz_class> powers;      // c^(D_j)
  unsigned twos = 0;                  // t

  std::uint64_t shift(std::size_t j) const { return twos * digits[j]; }
};

/// The ladder for `n` digits of `base` (not a power of two): the least m
/// with ceil(n / 2^m) at most a leaf's digits, and the powers below P_m.
/// When the base is even, D_0 is that rounded up to a multiple of 64, so
/// that every shift t D_j is of whole limbs.
Ladder build_ladder(std::uint64_t n, int base);

/// q = floor(x / B^(D_j)), r = x - q B^(D_j) (q, r distinct from x), by
/// `reciprocal` of c^(D_j) when not null.
void cut(const Ladder& ladder, std::size_t j, const Reciprocal* reciprocal, mpz_ptr q, mpz_ptr r,
         mpz_srcptr x);

/// x >= B^(D_j).
bool reaches(const Ladder& ladder, std::size_t j, mpz_srcptr x);

/// Values of fewer limbs than this are converted by GMP's own function.
std::size_t ladder_leaf_limbs();

}  // namespace kelvo::integer

#endif  // KELVO_INTEGER_RADIX_LADDER_H_
