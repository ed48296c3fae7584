#include "number/square_root.h"

#include <gmpxx.h>

#include <cstdint>

#include "number/fast_product.h"
#include "number/newton_division.h"
#include "number/thresholds.h"

namespace kelvo::square_root {

using fast_product::bits;
using fast_product::give_back;

namespace {

// s = floor(sqrt(n)) and r = n - s^2 for 2^(4b-2) <= n < 2^(4b), b even
// down to the leaves: Zimmermann's recursion. With n = a3 a2 a1 a0 in
// digits of 2^b, (s', r') the root of a3 a2, (q, u) = divmod(r' 2^b + a1,
// 2 s'): s = s' 2^b + q and r = u 2^b + a0 - q^2, one too large when r < 0.
// The divisions are of half the root's size by a quarter, the squares a
// quarter: far less than Newton's step for the whole root.
void root_with_remainder(mpz_ptr s, mpz_ptr r, mpz_srcptr n, std::uint64_t b) {
  if (b % 2 != 0 || b < 2 * parallel::bits_from(parallel::threshold::root)) {
    mpz_sqrtrem(s, r, n);
    return;
  }
  mpz_class high, low, s1, r1;
  mpz_tdiv_q_2exp(high.get_mpz_t(), n, 2 * b);
  root_with_remainder(s1.get_mpz_t(), r1.get_mpz_t(), high.get_mpz_t(), b / 2);
  give_back(high);
  // r' 2^b + a1 over 2 s'.
  mpz_tdiv_q_2exp(low.get_mpz_t(), n, b);
  mpz_fdiv_r_2exp(low.get_mpz_t(), low.get_mpz_t(), b);
  mpz_mul_2exp(r1.get_mpz_t(), r1.get_mpz_t(), b);
  r1 += low;
  mpz_class q, u;
  mpz_mul_2exp(low.get_mpz_t(), s1.get_mpz_t(), 1);
  newton_division::divide_floor(q.get_mpz_t(), u.get_mpz_t(), r1.get_mpz_t(), low.get_mpz_t(),
                                nullptr);
  give_back(r1);
  // r = u 2^b + a0 - q^2.
  mpz_fdiv_r_2exp(low.get_mpz_t(), n, b);
  mpz_mul_2exp(r, u.get_mpz_t(), b);
  mpz_add(r, r, low.get_mpz_t());
  fast_product::multiply(low, q, q);
  mpz_sub(r, r, low.get_mpz_t());
  mpz_mul_2exp(s, s1.get_mpz_t(), b);
  mpz_add(s, s, q.get_mpz_t());
  if (mpz_sgn(r) < 0) {
    // r + 2s - 1 with s one less.
    mpz_addmul_ui(r, s, 2);
    mpz_sub_ui(r, r, 1);
    mpz_sub_ui(s, s, 1);
  }
}

}  // namespace

// n widened by 4^c to 4b - 1 or 4b bits with b a multiple of 2^t for the t
// levels of the recursion; the root of n is the widened root cut by 2^c.
void floor_root(mpz_ptr r, mpz_srcptr n) {
  const std::uint64_t nb = bits(n);
  const std::uint64_t leaf = 2 * parallel::bits_from(parallel::threshold::root);
  std::uint64_t unit = 2;  // b stays even at each level that recurses
  while ((nb / 4) / unit >= leaf) unit *= 2;
  const std::uint64_t b = ((nb + 3) / 4 + unit - 1) / unit * unit;
  const std::uint64_t c = (4 * b - nb) / 2;
  mpz_class widened, remainder;
  mpz_mul_2exp(widened.get_mpz_t(), n, 2 * c);
  root_with_remainder(r, remainder.get_mpz_t(), widened.get_mpz_t(), b);
  mpz_tdiv_q_2exp(r, r, c);
}

}  // namespace kelvo::square_root
