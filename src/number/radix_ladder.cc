/*
 * Splits or compares a large integer against powers of a base at doubling digit counts. The base
 * is taken as c 2^t with c odd: build stores powers of c alone, and cut and reaches make up the
 * power of two with shifts, so an even base needs shorter divisions. Both need a level that the
 * ladder holds.
 */
#include "number/radix_ladder.h"

#include <algorithm>

#include "number/fast_product.h"
#include "number/thresholds.h"

namespace kelvo::radix_ladder {

using fast_product::bits;
using fast_product::give_back;

namespace {

std::uint64_t leaf_digits(int base) {
  return std::max<std::uint64_t>(16, std::uint64_t{leaf_limbs()} * parallel::digits_per_limb(base));
}

unsigned twos_of(int base) {
  return static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(base)));
}

}  // namespace

std::size_t leaf_limbs() { return parallel::limbs_from(parallel::threshold::leaf); }

Ladder build(std::uint64_t n, int base) {
  const std::uint64_t leaf = leaf_digits(base);
  // The least m that brings n / 2^m, rounded up, within a leaf. With a leaf of 300 digits, n =
  // 1000 gives m = 2 and d0 = 250, so levels of 250 and 500 digits; n = 300 gives an empty ladder.
  unsigned m = 0;
  while (((n + (std::uint64_t{1} << m) - 1) >> m) > leaf) ++m;
  Ladder l;
  l.twos = twos_of(base);
  const unsigned long odd = static_cast<unsigned long>(base) >> l.twos;
  const std::uint64_t d0 = (n + (std::uint64_t{1} << m) - 1) >> m;
  l.digits.resize(m);
  l.powers.resize(m);
  for (unsigned j = 0; j < m; ++j) {
    l.digits[j] = d0 << j;
    if (j == 0) {
      mpz_ui_pow_ui(l.powers[0].get_mpz_t(), odd, d0);
    } else {
      fast_product::multiply(l.powers[j], l.powers[j - 1], l.powers[j - 1]);
    }
  }
  return l;
}

void cut(const Ladder& ladder, std::size_t j, const newton_division::Reciprocal* reciprocal,
         mpz_ptr q, mpz_ptr r, mpz_srcptr x) {
  const std::uint64_t shift = ladder.shift(j);
  if (shift == 0) {
    newton_division::divide_floor(q, r, x, ladder.powers[j].get_mpz_t(), reciprocal);
    return;
  }
  mpz_class high;
  mpz_tdiv_q_2exp(high.get_mpz_t(), x, shift);
  newton_division::divide_floor(q, r, high.get_mpz_t(), ladder.powers[j].get_mpz_t(), reciprocal);
  give_back(high);
  // r = (floor(x / 2^tD) - q c^D) 2^tD + x mod 2^tD.
  mpz_mul_2exp(r, r, shift);
  mpz_class low;
  // x is read again after q and r are written, so neither may be x.
  mpz_tdiv_r_2exp(low.get_mpz_t(), x, shift);
  mpz_add(r, r, low.get_mpz_t());
}

bool reaches(const Ladder& ladder, std::size_t j, mpz_srcptr x) {
  const std::uint64_t shift = ladder.shift(j);
  if (bits(x) < shift + bits(ladder.powers[j].get_mpz_t())) return false;
  mpz_class high;
  mpz_tdiv_q_2exp(high.get_mpz_t(), x, shift);
  return mpz_cmp(high.get_mpz_t(), ladder.powers[j].get_mpz_t()) >= 0;
}

}  // namespace kelvo::radix_ladder
