// The square root of a huge integer by Newton's iteration for the inverse
// square root, which needs no division: each step doubles the bits of
// x ~ 1/sqrt(a) with three products; the last of them, at half the root's
// bits, gives sqrt(a) as well (four products, two of them short), and a
// last step (Karp and Markstein's) doubles the root's bits with two more.
// Every product is fast_product.h's, so on many threads each is FLINT's
// threaded transform; below its threshold a product is GMP's.
//
// The estimate carries guard bits below the unit; where they leave the
// floor in no doubt it is the root, and otherwise (a square, one below a
// square, or any estimate that lands close to a whole number) the exact
// remainder n - s^2 settles it.
//
// Only while a parallel path is open (parallel_path.h): called from
// detail::sqrt on the caller's thread, inside its path; like every function
// of the kernel, one thread at a time.
#ifndef KELVO_INTEGER_INVERSE_ROOT_H_
#define KELVO_INTEGER_INVERSE_ROOT_H_

#include <gmp.h>

#include <cstdint>

namespace kelvo::integer {

/// r = floor(sqrt(n)), n >= 0: always exactly mpz_sqrt's result (r may be n).
void newton_root(mpz_ptr r, mpz_srcptr n);

/// The estimate newton_root starts from: y ~ sqrt(n) 2^guard, n > 0, off by
/// at most a few units (the tests measure how far), with guard >= 1.
void root_estimate(mpz_ptr y, mpz_srcptr n, std::uint64_t guard);

/// How far from a whole number, in units of 2^-guard, an estimate must lie
/// for newton_root to take its floor without the remainder: a bound many
/// thousand times the error the estimate can have.
inline constexpr std::uint64_t kRootDoubt = std::uint64_t{1} << 32;

/// The guard bits of newton_root's estimate.
inline constexpr std::uint64_t kRootGuard = 64;

}  // namespace kelvo::integer

#endif  // KELVO_INTEGER_INVERSE_ROOT_H_
