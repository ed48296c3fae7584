// The integer square root on the threaded products, by Zimmermann's
// recursion, whose divisions are Newton's (number/newton_division.h). The
// root is exactly GMP's. Only while a parallel path is open.
#ifndef KELVO_NUMBER_SQUARE_ROOT_H_
#define KELVO_NUMBER_SQUARE_ROOT_H_

#include <gmp.h>

namespace kelvo::square_root {

/// r = floor(sqrt(n)), n >= 0 (r distinct from n). Below the root
/// threshold at each level of its recursion it is GMP's.
void floor_root(mpz_ptr r, mpz_srcptr n);

}  // namespace kelvo::square_root

#endif  // KELVO_NUMBER_SQUARE_ROOT_H_
