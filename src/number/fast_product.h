// The threaded product of two integers, by FLINT's FFT on its pool, and the
// few helpers the rooms built on it share (Newton's division, the root, the
// radix conversions). Every function here gives exactly GMP's result.
#ifndef KELVO_NUMBER_FAST_PRODUCT_H_
#define KELVO_NUMBER_FAST_PRODUCT_H_

#include <gmpxx.h>

#include <cstdint>

#include "number/flint_loader.h"

namespace kelvo::fast_product {

/// Makes `flint`'s pool the one products use, each product asking for
/// `workers` of its threads; called by the caller's thread when a parallel
/// path opens, before any task runs, and read by every task after.
void open(const flint_loader::Functions* flint, int workers);

/// Lets the calling thread (a task's) ask for the workers given to open().
void allow_on_this_thread();

/// r = a * b by FLINT's transform, whatever the sizes (r may be a or b).
/// Only while a parallel path is open.
void threaded(mpz_ptr r, mpz_srcptr a, mpz_srcptr b);

/// r = a * b: threaded() when both factors have at least the multiply
/// threshold's limbs, else GMP's. Only while a parallel path is open.
void multiply(mpz_ptr r, mpz_srcptr a, mpz_srcptr b);
inline void multiply(mpz_class& r, const mpz_class& a, const mpz_class& b) {
  multiply(r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
}

/// The bits of |v|, 0 for 0.
inline std::uint64_t bits(mpz_srcptr v) { return mpz_sgn(v) == 0 ? 0 : mpz_sizeinbase(v, 2); }

/// Gives v's limbs back (setting v to 0 would keep them).
inline void give_back(mpz_class& v) {
  mpz_class gone;
  gone.swap(v);
}

}  // namespace kelvo::fast_product

#endif  // KELVO_NUMBER_FAST_PRODUCT_H_
