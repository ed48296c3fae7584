// Division by Newton's method on the threaded products: a reciprocal of the
// divisor refined from a short one, then quotients estimated from it and
// settled by their remainders. Every quotient and remainder is exactly
// GMP's. Only while a parallel path is open (integer/fast_product.h).
#ifndef KELVO_INTEGER_NEWTON_DIVISION_H_
#define KELVO_INTEGER_NEWTON_DIVISION_H_

#include <gmpxx.h>

#include <cstdint>

namespace kelvo::integer {

/// A reciprocal of d: v = 2^(nd + p) / d, nd the bits of d, too small or
/// too large by at most a few units.
struct Reciprocal {
  mpz_class v;
  std::uint64_t p = 0;
};

/// A reciprocal of d (d > 0) with p bits.
void reciprocal(Reciprocal& out, mpz_srcptr d, std::uint64_t p);

/// q = floor(a / d) and, when r is not null, r = a - q d, for a >= 0 and
/// d > 0; q and r distinct from a and d. By Newton's method when the
/// quotient and the divisor both reach the divide threshold, else GMP's.
/// `known`, when given, is a reciprocal of d with at least the bits of the
/// quotient and 32 more (or half that: the quotient is then made in two
/// chunks).
void divide_floor(mpz_ptr q, mpz_ptr r, mpz_srcptr a, mpz_srcptr d, const Reciprocal* known);

/// The same by Newton's method whatever the sizes (a division on its own,
/// whose entry has weighed its sizes already).
void divide_floor_newton(mpz_ptr q, mpz_ptr r, mpz_srcptr a, mpz_srcptr d);

/// How many quotients estimated from a reciprocal were off by more than a
/// few units, and so redone by GMP's division.
std::uint64_t newton_estimates_missed();

}  // namespace kelvo::integer

#endif  // KELVO_INTEGER_NEWTON_DIVISION_H_
