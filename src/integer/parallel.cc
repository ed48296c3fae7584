#include "integer/parallel.h"

#include <gmpxx.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>

#include "integer/fast_product.h"
#include "integer/from_text.h"
#include "integer/inverse_root.h"
#include "integer/newton_division.h"
#include "integer/parallel_path.h"
#include "integer/task_pool.h"
#include "integer/to_text.h"

namespace kelvo::integer {

namespace {

// See Thresholds: a path that only paid on many cores would make a 2-core
// run slower than GMP's.
constexpr Thresholds kDefaults{
    /*multiply_limbs=*/50000,
    /*divide_limbs=*/50000,
    /*quotient_limbs=*/kNever,
    /*root_limbs=*/450000,
    /*text_limbs=*/20000,
    /*leaf_limbs=*/8000,
};

// More threads than this are never asked for, whatever the setter is given.
constexpr unsigned kMostThreads = 1024;

}  // namespace

namespace threshold {
std::atomic<std::size_t> multiply{kDefaults.multiply_limbs};
std::atomic<std::size_t> divide{kDefaults.divide_limbs};
std::atomic<std::size_t> quotient{kDefaults.quotient_limbs};
std::atomic<std::size_t> root{kDefaults.root_limbs};
std::atomic<std::size_t> text{kDefaults.text_limbs};
std::atomic<std::size_t> leaf{kDefaults.leaf_limbs};
}  // namespace threshold

namespace detail {
std::atomic<unsigned> resolved_threads{0};
}  // namespace detail

Thresholds default_thresholds() { return kDefaults; }

void set_thresholds(const Thresholds& t) {
  // Every path needs a little room: a reciprocal of fewer than 128 bits
  // would have no half to refine, a leaf of no limbs no end.
  threshold::multiply = std::max<std::size_t>(t.multiply_limbs, 2);
  threshold::divide = std::max<std::size_t>(t.divide_limbs, 2);
  threshold::quotient = std::max<std::size_t>(t.quotient_limbs, 2);
  threshold::root = std::max<std::size_t>(t.root_limbs, 2);
  threshold::text = std::max<std::size_t>(t.text_limbs, 2);
  threshold::leaf = std::max<std::size_t>(t.leaf_limbs, 1);
}

Thresholds thresholds() {
  return {limbs_from(threshold::multiply), limbs_from(threshold::divide),
          limbs_from(threshold::quotient), limbs_from(threshold::root),
          limbs_from(threshold::text),     limbs_from(threshold::leaf)};
}

namespace {

unsigned usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return std::max(1u, static_cast<unsigned>(n));
}

// A positive whole number of digits alone (strtoul would take "-2" as a
// huge count, and " 3" or "3x" as 3); one too large for any count is as
// good as the largest.
bool positive_count(const char* text, unsigned long& count) {
  if (*text == '\0') return false;
  unsigned long n = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    n = std::min<unsigned long>(n * 10 + static_cast<unsigned long>(*c - '0'), kMostThreads);
  }
  count = n;
  return n > 0;
}

std::atomic<bool> reported{false};
std::atomic<WarningHook> warning_hook{nullptr};

void warn(Warning warning, const char* text) {
  if (const WarningHook hook = warning_hook.load(std::memory_order_relaxed); hook != nullptr) {
    hook(warning, text);
  }
}

}  // namespace

void set_warning_hook(WarningHook hook) { warning_hook.store(hook, std::memory_order_relaxed); }

unsigned detail::resolve_threads() {
  const unsigned cpus = usable_cpus();
  unsigned n = cpus;
  if (const char* env = std::getenv("KELVO_THREADS"); env != nullptr) {
    unsigned long count = 0;
    if (positive_count(env, count)) {
      n = std::min(static_cast<unsigned>(count), cpus);
    } else if (!reported.exchange(true, std::memory_order_relaxed)) {
      warn(Warning::ThreadsIgnored, env);
    }
  }
  resolved_threads.store(n, std::memory_order_relaxed);
  return n;
}

void set_thread_count(unsigned n) {
  detail::resolved_threads.store(std::min(n, kMostThreads), std::memory_order_relaxed);
}

std::uint64_t extra_bytes(std::size_t limbs) {
  // Powers and reciprocals (about one value's size each), the FFT's
  // buffers (about four times the product), the partial results of the
  // tasks at once: measured peaks stay below 12 limbs a limb, where GMP's
  // own conversion needs about 8.
  return std::uint64_t{limbs} * sizeof(mp_limb_t) * 12;
}

std::string detail::gmp_text(mpz_srcptr v, int base, std::size_t spare) {
  std::string text(mpz_sizeinbase(v, base) + 2 + spare, '\0');
  mpz_get_str(text.data(), -base, v);
  text.resize(std::char_traits<char>::length(text.data()));
  return text;
}

bool detail::multiply(mpz_ptr r, mpz_srcptr a, mpz_srcptr& b) {
  // Two copies of one value (`d*`: the copy written to is its own) make a
  // square, which takes GMP about two thirds of the time of a product and
  // FLINT's transform three quarters; telling them apart takes a
  // comparison of the first limbs that differ.
  if (a != b && mpz_cmp(a, b) == 0) b = a;
  const ParallelPath path(mpz_size(a) + mpz_size(b));
  if (!path.open()) return false;
  threaded_product(r, a, b);
  return true;
}

bool detail::tdiv_qr(mpz_ptr q, mpz_ptr r, mpz_srcptr a, mpz_srcptr d) {
  const ParallelPath path(mpz_size(a));
  if (!path.open()) return false;
  // Truncation: the quotient of the magnitudes, negated when exactly one
  // operand is negative; the remainder takes the dividend's sign.
  mpz_t ma, md;  // the magnitudes, sharing the operands' limbs
  *ma = *a;
  ma->_mp_size = std::abs(a->_mp_size);
  *md = *d;
  md->_mp_size = std::abs(d->_mp_size);
  divide_floor_newton(q, r, ma, md);
  if ((mpz_sgn(a) < 0) != (mpz_sgn(d) < 0)) mpz_neg(q, q);
  if (r != nullptr && mpz_sgn(a) < 0) mpz_neg(r, r);
  return true;
}

bool detail::sqrt(mpz_ptr r, mpz_srcptr n) {
  const ParallelPath path(mpz_size(n));
  if (!path.open()) return false;
  newton_root(r, n);
  return true;
}

bool detail::pow_ui(mpz_ptr r, mpz_srcptr x, unsigned long e) {
  // |x| = u 2^t: u^e by squaring from the top bit, then the shift.
  const mp_bitcnt_t t = mpz_scan1(x, 0);
  const ParallelPath path((mpz_sizeinbase(x, 2) - t) * e / GMP_NUMB_BITS + 1);
  if (!path.open()) return false;
  mpz_class u;
  mpz_tdiv_q_2exp(u.get_mpz_t(), x, t);
  mpz_abs(u.get_mpz_t(), u.get_mpz_t());
  mpz_class acc = u;
  for (int i = 62 - __builtin_clzl(e); i >= 0; --i) {
    product(acc, acc, acc);
    if ((e >> i) & 1) product(acc, acc, u);
  }
  mpz_mul_2exp(r, acc.get_mpz_t(), t * e);
  if (mpz_sgn(x) < 0 && (e & 1) != 0) mpz_neg(r, r);
  return true;
}

bool detail::get_str(std::string& text, mpz_srcptr v, int base, std::size_t spare) {
  const ParallelPath path(mpz_size(v));
  if (!path.open()) return false;
  text = to_text(v, base, spare);
  return true;
}

bool detail::set_str(mpz_ptr r, const char* digits, std::size_t n, int base) {
  const ParallelPath path(n / digits_per_limb(base));
  if (!path.open()) return false;
  from_text(r, digits, n, base);
  return true;
}

std::uint64_t estimates_missed() { return newton_estimates_missed(); }

Counters counters() { return {paths_opened(), flint_requests(), threads_started(), tasks_taken()}; }

}  // namespace kelvo::integer
