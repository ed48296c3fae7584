#include "integer/inverse_root.h"

#include <gmpxx.h>

#include "integer/fast_product.h"
#include "integer/thresholds.h"

namespace kelvo::integer {

namespace {

// r = floor(x / 2^k), or x 2^-k when k is negative.
void shift(mpz_ptr r, mpz_srcptr x, std::int64_t k) {
  if (k >= 0) {
    mpz_fdiv_q_2exp(r, x, static_cast<mp_bitcnt_t>(k));
  } else {
    mpz_mul_2exp(r, x, static_cast<mp_bitcnt_t>(-k));
  }
}

std::int64_t signed_bits(std::uint64_t b) { return static_cast<std::int64_t>(b); }

// r = a b / 2^s with each factor first cut to its top `keep` bits (and the
// cut bits taken off the shift): for a product whose result needs only
// about `keep` bits, of factors that have more.
void cut_product(mpz_class& r, mpz_class& a, const mpz_class& b, std::uint64_t keep,
                 std::uint64_t s) {
  const std::uint64_t cut_a = bits(a.get_mpz_t()) > keep ? bits(a.get_mpz_t()) - keep : 0;
  const std::uint64_t cut_b = bits(b.get_mpz_t()) > keep ? bits(b.get_mpz_t()) - keep : 0;
  mpz_fdiv_q_2exp(a.get_mpz_t(), a.get_mpz_t(), cut_a);
  mpz_class bt;
  mpz_fdiv_q_2exp(bt.get_mpz_t(), b.get_mpz_t(), cut_b);
  product(r, a, bt);
  shift(r.get_mpz_t(), r.get_mpz_t(), signed_bits(s) - signed_bits(cut_a + cut_b));
}

// n seen as a fraction a = n / 4^k in [1/4, 1), 2k its bits rounded up to
// even: sqrt(n) = sqrt(a) 2^k.
struct Radicand {
  mpz_srcptr n;
  std::uint64_t k;

  explicit Radicand(mpz_srcptr v) : n(v), k((bits(v) + 1) / 2) {}

  // floor(a 2^t): the top t bits of n (or n widened to them).
  void top(mpz_class& r, std::uint64_t t) const {
    shift(r.get_mpz_t(), n, signed_bits(2 * k) - signed_bits(t));
  }
};

// The leaf is a division and a root on GMP's one thread, so it is kept well
// below the threaded products' threshold: a leaf at that threshold took a
// sixth of a 520,000-limb root on 15 threads, twice what Newton's
// steps on GMP's products take from a sixteenth of it.
std::uint64_t leaf_bits() {
  const std::uint64_t from = bits_from(threshold::multiply) / 16;
  return from > 256 ? from : 256;
}

// x ~ 2^h / sqrt(a), in (2^h, 2^(h+1)] and off by a few units: from x1
// with g = h/2 + 32 bits, x = x1 + x1 (1 - a x1^2) / 2, whose error is
// 3/2 of x1's squared, 2^-(h+64) at most, so x is good to its last bits
// but for the cuts of its terms.
void inverse_root(mpz_class& x, const Radicand& a, std::uint64_t h) {
  if (h <= leaf_bits()) {
    // sqrt(2^2h / a) = sqrt(2^(3h+64) / (a 2^(h+64))), a cut to h + 62 bits
    // and more past its top.
    mpz_class top, q;
    a.top(top, h + 64);
    mpz_setbit(q.get_mpz_t(), 3 * h + 64);
    mpz_tdiv_q(q.get_mpz_t(), q.get_mpz_t(), top.get_mpz_t());
    mpz_sqrt(x.get_mpz_t(), q.get_mpz_t());
    return;
  }
  const std::uint64_t g = h / 2 + 32;
  mpz_class x1;
  inverse_root(x1, a, g);
  // e = 2^(t + 2g) (1 - a x1^2), with t = h + 32 bits of a: about 2^(t+g).
  const std::uint64_t t = h + 32;
  mpz_class e, top;
  product(e, x1, x1);
  a.top(top, t);
  product(e, e, top);
  give_back(top);
  mpz_class unit;
  mpz_setbit(unit.get_mpz_t(), t + 2 * g);
  mpz_sub(e.get_mpz_t(), unit.get_mpz_t(), e.get_mpz_t());
  give_back(unit);
  // The step x1 e / 2 at scale 2^h: x1 e is at 2^(g + t + 2g), and the step
  // about 2^(h-g), so both factors are cut to h - g + 64 bits.
  cut_product(e, e, x1, h - g + 64, 1 + 3 * g + t - h);
  mpz_mul_2exp(x.get_mpz_t(), x1.get_mpz_t(), h - g);
  x += e;
}

// x ~ 2^h / sqrt(a) as inverse_root gives it, and s ~ sqrt(a) 2^h = a x,
// both from x1 with g = h/2 + 32 bits, in four products of which two have
// a factor of half the length: y = a x1 (a root of g bits) and y x1 make
// 1 - a x1^2, the step c = x1 (1 - a x1^2) / 2 gives x = x1 + c and
// s = a x1 + a c, where a c needs only the bits of c.
void root_and_inverse(mpz_class& x, mpz_class& s, const Radicand& a, std::uint64_t h) {
  const std::uint64_t g = h / 2 + 32;
  mpz_class x1;
  inverse_root(x1, a, g);
  // y ~ sqrt(a) 2^(h+32), from h + 32 bits of a.
  mpz_class y, top;
  a.top(top, h + 32);
  product(y, top, x1);
  mpz_fdiv_q_2exp(y.get_mpz_t(), y.get_mpz_t(), g);
  // e = 2^(h+32+g) (1 - a x1^2), about 2^(h+32).
  mpz_class e;
  product(e, y, x1);
  mpz_class unit;
  mpz_setbit(unit.get_mpz_t(), h + 32 + g);
  mpz_sub(e.get_mpz_t(), unit.get_mpz_t(), e.get_mpz_t());
  give_back(unit);
  // c = x1 e / 2 at scale 2^h (x1 e is at 2^(2g+h+32)), about 2^(h-g).
  cut_product(e, e, x1, h - g + 64, 2 * g + 33);
  mpz_mul_2exp(x.get_mpz_t(), x1.get_mpz_t(), h - g);
  give_back(x1);
  x += e;
  // s = (y 2^h + a 2^(h+32) c) / 2^(h+32), a c about 2^(h-g) at scale 2^h.
  cut_product(e, e, top, h - g + 64, h + 32);
  give_back(top);
  mpz_fdiv_q_2exp(s.get_mpz_t(), y.get_mpz_t(), 32);
  s += e;
}

}  // namespace

void root_estimate(mpz_ptr y, mpz_srcptr n, std::uint64_t guard) {
  const Radicand a(n);
  const std::uint64_t w = a.k + guard;  // y ~ sqrt(a) 2^w
  const std::uint64_t h = w / 2 + 32;
  if (h <= leaf_bits() || h + 64 >= w) {
    mpz_mul_2exp(y, n, 2 * guard);
    mpz_sqrt(y, y);
    return;
  }
  mpz_class x, s;
  root_and_inverse(x, s, a, h);
  // d = 2^2h (a - s^2), about 2^h: the top 2h bits of a and s^2 agree.
  mpz_class d, top;
  product(d, s, s);
  a.top(top, 2 * h);
  mpz_sub(d.get_mpz_t(), top.get_mpz_t(), d.get_mpz_t());
  give_back(top);
  // Karp and Markstein's last step, sqrt(a) = s + x d / 2 to twice s's bits:
  // x d is at scale 2^3h, the step about 2^(w-h) at 2^w.
  cut_product(d, d, x, w - h + 64, 1 + 3 * h - w);
  give_back(x);
  mpz_mul_2exp(y, s.get_mpz_t(), w - h);
  mpz_add(y, y, d.get_mpz_t());
}

void newton_root(mpz_ptr r, mpz_srcptr n) {
  if (mpz_sgn(n) == 0) {
    mpz_set_ui(r, 0);
    return;
  }
  mpz_class y;
  root_estimate(y.get_mpz_t(), n, kRootGuard);
  mpz_class below;  // the estimate's units below the root's unit
  mpz_fdiv_r_2exp(below.get_mpz_t(), y.get_mpz_t(), kRootGuard);
  mpz_class far;
  mpz_setbit(far.get_mpz_t(), kRootGuard);
  far -= kRootDoubt;
  if (below >= kRootDoubt && below <= far) {
    mpz_fdiv_q_2exp(r, y.get_mpz_t(), kRootGuard);
    return;
  }
  // Close to a whole number c: the remainder n - c^2 says on which side.
  mpz_class c, rest;
  mpz_class half;
  mpz_setbit(half.get_mpz_t(), kRootGuard - 1);
  mpz_add(y.get_mpz_t(), y.get_mpz_t(), half.get_mpz_t());
  mpz_fdiv_q_2exp(c.get_mpz_t(), y.get_mpz_t(), kRootGuard);
  give_back(y);
  product(rest, c, c);
  mpz_sub(rest.get_mpz_t(), n, rest.get_mpz_t());
  for (int step = 0; sgn(rest) < 0 || rest > 2 * c; ++step) {
    if (step == 16) {
      // Never seen; should it happen, GMP's root is still exact.
      mpz_sqrt(c.get_mpz_t(), n);
      break;
    }
    if (sgn(rest) < 0) {
      // n - (c-1)^2 = rest + 2c - 1.
      rest += 2 * c - 1;
      c -= 1;
    } else {
      rest -= 2 * c + 1;
      c += 1;
    }
  }
  mpz_swap(r, c.get_mpz_t());
}

}  // namespace kelvo::integer
