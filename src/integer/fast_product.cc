/*
 * Multiplies GMP integers limb by limb through a FLINT function table and a worker count kept in
 * two process-wide atomics. open_products() must run first, because the other paths call through
 * the loaded table without a null test. product() chooses between GMP and FLINT by the shorter
 * factor, and threaded_product() settles zeros, signs and operand order around the raw multiply.
 */
#include "integer/fast_product.h"

#include <atomic>
#include <utility>

#include "integer/thresholds.h"

namespace kelvo::integer {

namespace {
// Written by the caller's thread before tasks start (the pool's lock orders
// that before each task), read by every task.
std::atomic<const FlintFunctions*> flint{nullptr};
std::atomic<int> workers{0};
}  // namespace

void open_products(const FlintFunctions* f, int w) {
  flint.store(f, std::memory_order_relaxed);
  workers.store(w, std::memory_order_relaxed);
  f->allow_workers(w);
}

void allow_products_on_this_thread() {
  flint.load(std::memory_order_relaxed)->allow_workers(workers.load(std::memory_order_relaxed));
}

void threaded_product(mpz_ptr r, mpz_srcptr a, mpz_srcptr b) {
  std::size_t na = mpz_size(a);
  std::size_t nb = mpz_size(b);
  if (na == 0 || nb == 0) {
    mpz_set_ui(r, 0);
    return;
  }
  const bool negative = (mpz_sgn(a) < 0) != (mpz_sgn(b) < 0);
  if (na < nb) {
    std::swap(a, b);
    std::swap(na, nb);
  }
  // The result gets limbs of its own, since r may be a or b, which the multiply still reads.
  mpz_t out;
  mpz_init2(out, static_cast<mp_bitcnt_t>(na + nb) * GMP_NUMB_BITS);
  mp_ptr d = out->_mp_d;
  flint.load(std::memory_order_relaxed)
      ->multiply(d, a->_mp_d, static_cast<mp_size_t>(na), b->_mp_d, static_cast<mp_size_t>(nb));
  // GMP wants a nonzero top limb: 3 * 5 fills two limbs, the upper one 0, so size drops from 2 to
  // 1.
  std::size_t size = na + nb;
  while (size > 0 && d[size - 1] == 0) --size;
  out->_mp_size = negative ? -static_cast<int>(size) : static_cast<int>(size);
  mpz_swap(r, out);
  mpz_clear(out);
}

void product(mpz_ptr r, mpz_srcptr a, mpz_srcptr b) {
  const std::size_t least = std::min(mpz_size(a), mpz_size(b));
  if (least < limbs_from(threshold::multiply)) {
    mpz_mul(r, a, b);
    return;
  }
  threaded_product(r, a, b);
}

}  // namespace kelvo::integer
