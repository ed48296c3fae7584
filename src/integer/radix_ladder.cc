#include "integer/radix_ladder.h"

#include <algorithm>

#include "integer/fast_product.h"
#include "integer/thresholds.h"

namespace kelvo::integer {

namespace {

std::uint64_t leaf_digits(int base) {
  return std::max<std::uint64_t>(16, std::uint64_t{ladder_leaf_limbs()} * digits_per_limb(base));
}

unsigned twos_of(int base) {
  return static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(base)));
}

// Limbs [from, from + count) of x >= 0 as a value of its own, sharing x's
// limbs: only read, and only while x stays as it is.
void limb_view(mpz_t view, mpz_srcptr x, std::size_t from, std::size_t count) {
  const mp_limb_t* d = x->_mp_d + from;
  while (count > 0 && d[count - 1] == 0) --count;
  view->_mp_alloc = static_cast<int>(count);
  view->_mp_size = static_cast<int>(count);
  view->_mp_d = const_cast<mp_limb_t*>(d);
}

// floor(x / 2^shift) and x mod 2^shift, for a shift of whole limbs (every
// shift of a ladder is, see build_ladder()), as views of x: no copy of the value
// that is about to be cut.
void split_at(mpz_t high, mpz_t low, mpz_srcptr x, std::uint64_t shift) {
  const std::size_t nx = mpz_size(x);
  const std::size_t k = std::min<std::size_t>(shift / GMP_NUMB_BITS, nx);
  limb_view(high, x, k, nx - k);
  limb_view(low, x, 0, k);
}

}  // namespace

std::size_t ladder_leaf_limbs() { return limbs_from(threshold::leaf); }

Ladder build_ladder(std::uint64_t n, int base) {
  const std::uint64_t leaf = leaf_digits(base);
  unsigned m = 0;
  while (((n + (std::uint64_t{1} << m) - 1) >> m) > leaf) ++m;
  Ladder l;
  l.twos = twos_of(base);
  const unsigned long odd = static_cast<unsigned long>(base) >> l.twos;
  std::uint64_t d0 = (n + (std::uint64_t{1} << m) - 1) >> m;
  // With D_0 a multiple of 64, every shift t D_j is of whole limbs, and a
  // cut splits its value without copying it.
  if (l.twos > 0) d0 = (d0 + 63) / 64 * 64;
  l.digits.resize(m);
  l.powers.resize(m);
  for (unsigned j = 0; j < m; ++j) {
    l.digits[j] = d0 << j;
    if (j == 0) {
      mpz_ui_pow_ui(l.powers[0].get_mpz_t(), odd, d0);
    } else {
      product(l.powers[j], l.powers[j - 1], l.powers[j - 1]);
    }
  }
  return l;
}

void cut(const Ladder& ladder, std::size_t j, const Reciprocal* reciprocal, mpz_ptr q, mpz_ptr r,
         mpz_srcptr x) {
  const std::uint64_t shift = ladder.shift(j);
  mpz_srcptr power = ladder.powers[j].get_mpz_t();
  if (shift == 0) {
    divide_floor(q, r, x, power, reciprocal);
    return;
  }
  mpz_t high, low;
  split_at(high, low, x, shift);
  divide_floor(q, r, high, power, reciprocal);
  // r = (floor(x / 2^tD) - q c^D) 2^tD + x mod 2^tD: below the shift r
  // has only zero limbs, which take low's.
  mpz_mul_2exp(r, r, shift);
  if (mpz_sgn(r) == 0) {
    mpz_set(r, low);
  } else if (low->_mp_size > 0) {
    mpn_copyi(r->_mp_d, low->_mp_d, low->_mp_size);
  }
}

bool reaches(const Ladder& ladder, std::size_t j, mpz_srcptr x) {
  const std::uint64_t shift = ladder.shift(j);
  mpz_srcptr power = ladder.powers[j].get_mpz_t();
  if (bits(x) < shift + bits(power)) return false;
  mpz_t high, low;
  split_at(high, low, x, shift);
  return mpz_cmp(high, power) >= 0;
}

}  // namespace kelvo::integer
