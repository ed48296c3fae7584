#include "integer/newton_division.h"

#include <algorithm>
#include <atomic>

#include "integer/fast_product.h"
#include "integer/thresholds.h"

namespace kelvo::integer {

namespace {

std::atomic<std::uint64_t> fallbacks{0};

std::uint64_t leaf_reciprocal_bits() {
  return std::max<std::uint64_t>(128, bits_from(threshold::divide));
}

// Newton's step for 1/D from X, a reciprocal with h bits: X' = X + X(1 - DX),
// with D (d's top p + 64 bits) good to far below p bits. The error of X
// squared, 2^-2h with h = p/2 + 32, is 2^-(p+64), so X' is good to p bits
// but for the rounding of its last terms.
void refine(mpz_class& v, mpz_srcptr d, std::uint64_t nd, std::uint64_t p) {
  const std::uint64_t keep = p + 64;
  mpz_class top;
  mpz_srcptr dt = d;
  std::uint64_t ndt = nd;
  if (nd > keep) {
    mpz_tdiv_q_2exp(top.get_mpz_t(), d, nd - keep);
    dt = top.get_mpz_t();
    ndt = keep;
  }
  if (p <= leaf_reciprocal_bits()) {
    mpz_class one;
    mpz_setbit(one.get_mpz_t(), ndt + p);
    mpz_tdiv_q(v.get_mpz_t(), one.get_mpz_t(), dt);
    return;
  }
  const std::uint64_t h = p / 2 + 32;
  mpz_class x;
  refine(x, dt, ndt, h);
  mpz_class e;
  product(e.get_mpz_t(), dt, x.get_mpz_t());
  mpz_class unit;
  mpz_setbit(unit.get_mpz_t(), ndt + h);
  mpz_sub(e.get_mpz_t(), unit.get_mpz_t(), e.get_mpz_t());  // 2^(ndt+h) (1 - DX)
  give_back(unit);
  // X e to p bits: e is about 2^-h, so X e is p - h bits, and both factors
  // are cut to that and 64 bits more (X to its top bits, e below 2^ndt).
  const std::uint64_t want = p - h + 64;
  const std::uint64_t cut_e = ndt > want ? ndt - want : 0;
  const std::uint64_t cut_x = h > want ? h - want : 0;
  mpz_fdiv_q_2exp(e.get_mpz_t(), e.get_mpz_t(), cut_e);
  mpz_class xt;
  mpz_tdiv_q_2exp(xt.get_mpz_t(), x.get_mpz_t(), cut_x);
  product(e, xt, e);
  give_back(xt);
  mpz_fdiv_q_2exp(e.get_mpz_t(), e.get_mpz_t(), ndt + 2 * h - p - cut_e - cut_x);
  mpz_mul_2exp(v.get_mpz_t(), x.get_mpz_t(), p - h);
  v += e;
}

// q = floor(a / d) and r = a - q d (when r is not null) from one estimate:
// rec has at least the quotient's bits and 32 more.
void divide_once(mpz_ptr q, mpz_ptr r, mpz_srcptr a, mpz_srcptr d, const Reciprocal& rec,
                 std::uint64_t nd) {
  const std::uint64_t na = bits(a);
  // q0 = a v / 2^(nd + p), with a cut to the bits that can reach q0.
  const std::uint64_t p = rec.p;
  const std::uint64_t s = na > p + 64 ? na - (p + 64) : 0;
  mpz_class t;
  mpz_tdiv_q_2exp(t.get_mpz_t(), a, s);
  product(q, t.get_mpz_t(), rec.v.get_mpz_t());
  mpz_fdiv_q_2exp(q, q, nd + p - s);
  // The remainder tells how far q0 is off: a few units at most.
  product(t.get_mpz_t(), q, d);
  mpz_sub(t.get_mpz_t(), a, t.get_mpz_t());
  for (int step = 0; mpz_sgn(t.get_mpz_t()) < 0 || mpz_cmp(t.get_mpz_t(), d) >= 0; ++step) {
    if (step == 16) {
      // Never seen; should it happen, GMP's division is still exact.
      fallbacks.fetch_add(1, std::memory_order_relaxed);
      mpz_fdiv_qr(q, t.get_mpz_t(), a, d);
      break;
    }
    if (mpz_sgn(t.get_mpz_t()) < 0) {
      mpz_sub_ui(q, q, 1);
      mpz_add(t.get_mpz_t(), t.get_mpz_t(), d);
    } else {
      mpz_add_ui(q, q, 1);
      mpz_sub(t.get_mpz_t(), t.get_mpz_t(), d);
    }
  }
  if (r != nullptr) mpz_swap(r, t.get_mpz_t());
}

// Long division with a reciprocal shorter than the quotient: the quotient
// in chunks of p - 33 bits from the top, each by divide_once of the
// remainder's top bits. A division done once (the top cut of a conversion)
// so needs a reciprocal of half its size, which costs half as much.
void divide_in_chunks(mpz_ptr q, mpz_ptr r, mpz_srcptr a, mpz_srcptr d, const Reciprocal& rec,
                      std::uint64_t nd) {
  const std::uint64_t chunk = rec.p - 33;
  mpz_class rest, high, low, part, part_rest;
  mpz_srcptr from = a;  // the rest, a itself until the first chunk is off
  mpz_set_ui(q, 0);
  while (bits(from) >= nd) {
    const std::uint64_t nr = bits(from);
    const std::uint64_t s = nr > nd + chunk ? nr - nd - chunk : 0;
    mpz_tdiv_q_2exp(high.get_mpz_t(), from, s);
    mpz_tdiv_r_2exp(low.get_mpz_t(), from, s);
    divide_once(part.get_mpz_t(), part_rest.get_mpz_t(), high.get_mpz_t(), d, rec, nd);
    // rest - part d 2^s = (high - part d) 2^s + low, below d 2^s.
    mpz_mul_2exp(rest.get_mpz_t(), part_rest.get_mpz_t(), s);
    rest += low;
    from = rest.get_mpz_t();
    mpz_mul_2exp(part.get_mpz_t(), part.get_mpz_t(), s);
    mpz_add(q, q, part.get_mpz_t());
    if (s == 0) break;
  }
  if (r == nullptr) return;
  if (from == a) {
    mpz_set(r, a);
  } else {
    mpz_swap(r, rest.get_mpz_t());
  }
}

}  // namespace

void reciprocal(Reciprocal& out, mpz_srcptr d, std::uint64_t p) {
  out.p = p;
  refine(out.v, d, bits(d), p);
}

void divide_floor(mpz_ptr q, mpz_ptr r, mpz_srcptr a, mpz_srcptr d, const Reciprocal* known) {
  const std::uint64_t na = bits(a);
  const std::uint64_t nd = bits(d);
  const std::uint64_t k = na >= nd ? na - nd + 1 : 0;  // q < 2^k
  const std::uint64_t from_bits = bits_from(threshold::divide);
  if (k < from_bits || nd < from_bits) {
    if (r == nullptr) {
      mpz_fdiv_q(q, a, d);
    } else {
      mpz_fdiv_qr(q, r, a, d);
    }
    return;
  }
  if (known != nullptr && known->p >= k + 32) {
    divide_once(q, r, a, d, *known, nd);
  } else if (known != nullptr && known->p >= 2 * from_bits) {
    divide_in_chunks(q, r, a, d, *known, nd);
  } else {
    divide_floor_newton(q, r, a, d);
  }
}

void divide_floor_newton(mpz_ptr q, mpz_ptr r, mpz_srcptr a, mpz_srcptr d) {
  const std::uint64_t na = bits(a);
  const std::uint64_t nd = bits(d);
  if (na < nd) {
    mpz_set_ui(q, 0);
    if (r != nullptr) mpz_set(r, a);
    return;
  }
  Reciprocal made;
  reciprocal(made, d, na - nd + 1 + 32);
  divide_once(q, r, a, d, made, nd);
}

std::uint64_t newton_estimates_missed() { return fallbacks.load(std::memory_order_relaxed); }

}  // namespace kelvo::integer
