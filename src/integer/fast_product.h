// The threaded product of two integers, by FLINT's FFT on its pool, and the
// few helpers the rooms built on it share (Newton's division, the root, the
// radix conversions). Every function here gives exactly GMP's result.
#ifndef KELVO_INTEGER_FAST_PRODUCT_H_
#define KELVO_INTEGER_FAST_PRODUCT_H_

#include <gmpxx.h>

#include <cstdint>

#include "integer/flint_loader.h"

namespace kelvo::integer {

/// Makes `flint`'s pool the one products use, each product asking for
/// `workers` of its threads; called by the caller's thread when a parallel
/// path opens, before any task runs, and read by every task after.
void open_products(const FlintFunctions* flint, int workers);

/// Lets the calling thread (a task's) ask for the workers given to open_products().
void allow_products_on_this_thread();

/// r = a * b by FLINT's transform, whatever the sizes (r may be a or b).
/// Only while a parallel path is open.
void threaded_product(mpz_ptr r, mpz_srcptr a, mpz_srcptr b);

/// r = a * b: threaded_product() when both factors have at least the multiply
/// threshold's limbs, else GMP's. Only while a parallel path is open.
void product(mpz_ptr r, mpz_srcptr a, mpz_srcptr b);
inline void product(mpz_class& r, const mpz_class& a, const mpz_class& b) {
  product(r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
}

/// The bits of |v|, 0 for 0.
inline std::uint64_t bits(mpz_srcptr v) { return mpz_sgn(v) == 0 ? 0 : mpz_sizeinbase(v, 2); }

/// Gives v's limbs back (setting v to 0 would keep them).
inline void give_back(mpz_class& v) {
  mpz_class gone;
  gone.swap(v);
}

}  // namespace kelvo::integer

#endif  // KELVO_INTEGER_FAST_PRODUCT_H_
