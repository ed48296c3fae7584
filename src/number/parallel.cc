#include "number/parallel.h"

#include <gmpxx.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "number/fast_product.h"
#include "number/flint_loader.h"
#include "number/from_text.h"
#include "number/inverse_root.h"
#include "number/newton_division.h"
#include "number/shared_allocator.h"
#include "number/task_pool.h"
#include "number/to_text.h"

namespace kelvo::parallel {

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

std::atomic<std::uint64_t> paths{0};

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

}  // namespace

unsigned detail::resolve_threads() {
  const unsigned cpus = usable_cpus();
  unsigned n = cpus;
  if (const char* env = std::getenv("KELVO_THREADS"); env != nullptr) {
    unsigned long count = 0;
    if (positive_count(env, count)) {
      n = std::min(static_cast<unsigned>(count), cpus);
    } else if (!reported.exchange(true, std::memory_order_relaxed)) {
      std::fprintf(stderr,
                   "kelvo: KELVO_THREADS is not a positive whole number, and is ignored: \"%s\"\n",
                   env);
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

namespace {

// The pool's threads one product may ask for: FLINT's transforms stop
// gaining at about eight threads, and a product that takes them all would
// leave the one running beside it (the two halves of a cut) on its own.
int fft_workers(unsigned threads) { return std::clamp(static_cast<int>(threads) - 1, 0, 7); }

// Held by each entry point that takes a parallel path, on the caller's
// thread: FLINT's pool as large as the threads allowed, as many helpers
// for tasks beside the caller's thread, and GMP's memory functions safe for
// them.
class Path {
 public:
  Path(const flint_loader::Functions* flint, unsigned threads) {
    paths.fetch_add(1, std::memory_order_relaxed);
    static unsigned flint_pool = 0;  // the size FLINT's pool was given
    if (flint_pool != threads) {
      flint->set_threads(static_cast<int>(threads));
      flint_pool = threads;
    }
    fast_product::open(flint, fft_workers(threads));
    task_pool::open(threads - 1, fast_product::allow_on_this_thread);
  }

 private:
  shared_allocator::Scope memory_;
};

// The parallel path only when its memory can be had: otherwise GMP's own,
// which needs less, and fails no sooner than it did without threads (a
// failed allocation inside FLINT ends the process, so it must not start
// short). Address space is what a limit (ulimit -v) refuses first, and
// threads take plenty of it: a stack each, for the tasks and for FLINT's
// pool, and the arenas glibc gives threads (64 MiB each).
bool affordable(std::size_t limbs, unsigned threads) {
  rlimit stack{};
  std::uint64_t stack_bytes = std::uint64_t{32} << 20;  // glibc's size when unlimited
  if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY) {
    stack_bytes = std::max<std::uint64_t>(stack.rlim_cur, std::uint64_t{1} << 20);
  }
  const std::uint64_t bytes = extra_bytes(limbs) + 2 * std::uint64_t{threads} * stack_bytes +
                              shared_allocator::kArenas * (std::uint64_t{64} << 20);
  if (bytes > (std::uint64_t{1} << 46)) return false;
  void* probe = std::malloc(static_cast<std::size_t>(bytes));
  if (probe == nullptr) return false;
  std::free(probe);
  return true;
}

// FLINT when the path can run: more than one thread allowed (asked first,
// costing nothing), FLINT at hand and the memory to be had; else null.
const flint_loader::Functions* usable_flint(std::size_t limbs) {
  const unsigned threads = thread_count();
  if (threads < 2) return nullptr;
  const flint_loader::Functions* flint = flint_loader::functions();
  if (flint == nullptr || !affordable(limbs, threads)) return nullptr;
  return flint;
}

}  // namespace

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
  const flint_loader::Functions* flint = usable_flint(mpz_size(a) + mpz_size(b));
  if (flint == nullptr) return false;
  const Path path(flint, thread_count());
  fast_product::threaded(r, a, b);
  return true;
}

bool detail::tdiv_qr(mpz_ptr q, mpz_ptr r, mpz_srcptr a, mpz_srcptr d) {
  const flint_loader::Functions* flint = usable_flint(mpz_size(a));
  if (flint == nullptr) return false;
  const Path path(flint, thread_count());
  // Truncation: the quotient of the magnitudes, negated when exactly one
  // operand is negative; the remainder takes the dividend's sign.
  mpz_t ma, md;  // the magnitudes, sharing the operands' limbs
  *ma = *a;
  ma->_mp_size = std::abs(a->_mp_size);
  *md = *d;
  md->_mp_size = std::abs(d->_mp_size);
  newton_division::divide_floor_newton(q, r, ma, md);
  if ((mpz_sgn(a) < 0) != (mpz_sgn(d) < 0)) mpz_neg(q, q);
  if (r != nullptr && mpz_sgn(a) < 0) mpz_neg(r, r);
  return true;
}

bool detail::sqrt(mpz_ptr r, mpz_srcptr n) {
  const flint_loader::Functions* flint = usable_flint(mpz_size(n));
  if (flint == nullptr) return false;
  const Path path(flint, thread_count());
  newton_root(r, n);
  return true;
}

bool detail::pow_ui(mpz_ptr r, mpz_srcptr x, unsigned long e) {
  // |x| = u 2^t: u^e by squaring from the top bit, then the shift.
  const mp_bitcnt_t t = mpz_scan1(x, 0);
  const flint_loader::Functions* flint =
      usable_flint((mpz_sizeinbase(x, 2) - t) * e / GMP_NUMB_BITS + 1);
  if (flint == nullptr) return false;
  mpz_class u;
  mpz_tdiv_q_2exp(u.get_mpz_t(), x, t);
  mpz_abs(u.get_mpz_t(), u.get_mpz_t());
  const Path path(flint, thread_count());
  mpz_class acc = u;
  for (int i = 62 - __builtin_clzl(e); i >= 0; --i) {
    fast_product::multiply(acc, acc, acc);
    if ((e >> i) & 1) fast_product::multiply(acc, acc, u);
  }
  mpz_mul_2exp(r, acc.get_mpz_t(), t * e);
  if (mpz_sgn(x) < 0 && (e & 1) != 0) mpz_neg(r, r);
  return true;
}

bool detail::get_str(std::string& text, mpz_srcptr v, int base, std::size_t spare) {
  const flint_loader::Functions* flint = usable_flint(mpz_size(v));
  if (flint == nullptr) return false;
  const Path path(flint, thread_count());
  text = to_text::digits(v, base, spare);
  return true;
}

bool detail::set_str(mpz_ptr r, const char* digits, std::size_t n, int base) {
  const flint_loader::Functions* flint = usable_flint(n / digits_per_limb(base));
  if (flint == nullptr) return false;
  const Path path(flint, thread_count());
  from_text::read(r, digits, n, base);
  return true;
}

std::uint64_t estimates_missed() { return newton_division::estimates_missed(); }

Counters counters() {
  return {paths.load(std::memory_order_relaxed), flint_loader::requests(),
          task_pool::threads_started(), task_pool::tasks_taken()};
}

}  // namespace kelvo::parallel
