#include "number/parallel.h"

#include <dlfcn.h>
#include <flint/fft.h>
#include <flint/flint.h>
#include <gmpxx.h>
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "number/inverse_root.h"
#include "number/small_blocks.h"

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

std::atomic<std::size_t> leaf_from{kDefaults.leaf_limbs};

}  // namespace

namespace detail {
std::atomic<unsigned> resolved_threads{0};
std::atomic<std::size_t> multiply_from{kDefaults.multiply_limbs};
std::atomic<std::size_t> divide_from{kDefaults.divide_limbs};
std::atomic<std::size_t> quotient_from{kDefaults.quotient_limbs};
std::atomic<std::size_t> root_from{kDefaults.root_limbs};
std::atomic<std::size_t> text_from{kDefaults.text_limbs};
}  // namespace detail

Thresholds default_thresholds() { return kDefaults; }

void set_thresholds(const Thresholds& t) {
  // Every path needs a little room: a reciprocal of fewer than 128 bits
  // would have no half to refine, a leaf of no limbs no end.
  detail::multiply_from = std::max<std::size_t>(t.multiply_limbs, 2);
  detail::divide_from = std::max<std::size_t>(t.divide_limbs, 2);
  detail::quotient_from = std::max<std::size_t>(t.quotient_limbs, 2);
  detail::root_from = std::max<std::size_t>(t.root_limbs, 2);
  detail::text_from = std::max<std::size_t>(t.text_limbs, 2);
  leaf_from = std::max<std::size_t>(t.leaf_limbs, 1);
}

Thresholds thresholds() {
  return {detail::from(detail::multiply_from), detail::from(detail::divide_from),
          detail::from(detail::quotient_from), detail::from(detail::root_from),
          detail::from(detail::text_from),     leaf_from.load(std::memory_order_relaxed)};
}

unsigned detail::resolve_threads() {
  unsigned n = 0;
  // Digits only: strtoul would take "-2" as a huge count.
  if (const char* env = std::getenv("KELVO_THREADS");
      env != nullptr && *env >= '0' && *env <= '9') {
    char* end = nullptr;
    const unsigned long v = std::strtoul(env, &end, 10);
    if (*end == '\0' && v > 0) n = static_cast<unsigned>(std::min<unsigned long>(v, 1024));
  }
  if (n == 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    n = sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set)) : 1;
    n = std::max(n, 1u);
  }
  resolved_threads.store(n, std::memory_order_relaxed);
  return n;
}

void set_thread_count(unsigned n) {
  detail::resolved_threads.store(std::min(n, 1024u), std::memory_order_relaxed);
}

std::uint64_t extra_bytes(std::size_t limbs) {
  // Powers and reciprocals (about one value's size each), the FFT's
  // buffers (about four times the product), the partial results of the
  // tasks at once: measured peaks stay below 12 limbs a limb, where GMP's
  // own conversion needs about 8.
  return std::uint64_t{limbs} * sizeof(mp_limb_t) * 12;
}

namespace {

// ---------------------------------------------------------------------------
// FLINT, loaded on the first huge operation: linked in, it and the
// libraries it needs would be loaded and bound at every start.

struct Flint {
  decltype(&flint_mpn_mul_fft_main) multiply = nullptr;
  decltype(&flint_set_num_threads) set_threads = nullptr;
  // Sets the pool threads the calling thread may ask for (the public
  // setter can only lower the count, and a new thread starts at none).
  decltype(&_flint_set_num_workers) allow_workers = nullptr;
};

const Flint* flint() {
  static const Flint* const loaded = []() -> const Flint* {
    void* library = dlopen(KELVO_FLINT_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static Flint f;
    f.multiply = reinterpret_cast<decltype(f.multiply)>(dlsym(library, "flint_mpn_mul_fft_main"));
    f.set_threads =
        reinterpret_cast<decltype(f.set_threads)>(dlsym(library, "flint_set_num_threads"));
    f.allow_workers =
        reinterpret_cast<decltype(f.allow_workers)>(dlsym(library, "_flint_set_num_workers"));
    if (f.multiply == nullptr || f.set_threads == nullptr || f.allow_workers == nullptr)
      return nullptr;
    return &f;
  }();
  return loaded;
}

// ---------------------------------------------------------------------------
// Threads.
//
// The front end gives GMP a free list that takes no lock
// (number/small_blocks.h). While tasks run, GMP's memory functions are
// plain malloc and free that keep that list's rule (every block of up to
// kBlockBytes holds kBlockBytes), so blocks pass between the two sets.

constexpr std::size_t kSmall = small_blocks::kBlockBytes;

[[noreturn]] void out_of_memory(std::size_t bytes) {
  std::fprintf(stderr, "kelvo: internal failure: out of memory (%zu bytes)\n", bytes);
  std::abort();
}

void* shared_allocate(std::size_t bytes) {
  void* p = std::malloc(std::max(bytes, kSmall));
  if (p == nullptr) out_of_memory(bytes);
  return p;
}

void* shared_reallocate(void* block, std::size_t old_bytes, std::size_t new_bytes) {
  if (new_bytes <= kSmall) {
    if (old_bytes <= kSmall) return block;
    void* small = shared_allocate(new_bytes);
    std::memcpy(small, block, new_bytes);
    std::free(block);
    return small;
  }
  void* moved = std::realloc(block, new_bytes);
  if (moved == nullptr) out_of_memory(new_bytes);
  return moved;
}

void shared_release(void* block, std::size_t /*bytes*/) { std::free(block); }

std::atomic<std::uint64_t> fallbacks{0};

// Tasks running besides the caller's thread.
std::atomic<unsigned> running_tasks{0};
unsigned task_limit = 0;  // set by Region
unsigned flint_pool = 0;  // the size FLINT's pool was given
int region_depth = 0;     // the caller's thread only
constexpr std::size_t kArenas = 8;
bool mapped_threshold_set = false;

// The pool's threads one product may ask for: FLINT's transforms stop
// gaining at about eight threads, and a product that takes them all would
// leave the one running beside it (the two halves of a cut) on its own.
int fft_workers() { return std::max(0, std::min(static_cast<int>(flint_pool) - 1, 7)); }

// Held by each entry point that takes a parallel path, on the caller's
// thread.
class Region {
 public:
  Region() {
    if (region_depth++ > 0) return;
    const unsigned n = thread_count();
    if (flint_pool != n) {
      flint()->set_threads(static_cast<int>(n));
      flint_pool = n;
    }
    flint()->allow_workers(fft_workers());
    task_limit = n - 1;
    // A fixed threshold for mapping blocks on their own: with glibc's
    // sliding one, blocks of many megabytes freed by one task's thread stay
    // in that thread's arena, and the peak grows with the number of tasks.
    // And few arenas: each reserves 64 MiB of address space.
    if (!mapped_threshold_set) {
      mallopt(M_MMAP_THRESHOLD, 256 * 1024);
      mallopt(M_ARENA_MAX, static_cast<int>(kArenas));
      mapped_threshold_set = true;
    }
    if (small_blocks::installed()) {
      mp_get_memory_functions(&allocate_, &reallocate_, &release_);
      mp_set_memory_functions(shared_allocate, shared_reallocate, shared_release);
      swapped_ = true;
    }
  }
  ~Region() {
    if (--region_depth > 0) return;
    if (swapped_) mp_set_memory_functions(allocate_, reallocate_, release_);
  }
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;

 private:
  void* (*allocate_)(std::size_t) = nullptr;
  void* (*reallocate_)(void*, std::size_t, std::size_t) = nullptr;
  void (*release_)(void*, std::size_t) = nullptr;
  bool swapped_ = false;
};

bool take_task_slot() {
  unsigned n = running_tasks.load(std::memory_order_relaxed);
  while (n < task_limit) {
    if (running_tasks.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel)) return true;
  }
  return false;
}

// A task on a thread of its own when one is free (the caller then runs
// on), else nothing: the caller runs it itself.
template <class F>
bool start_task(std::thread& thread, F&& f) {
  if (!take_task_slot()) return false;
  const int workers = fft_workers();
  try {
    thread = std::thread([f = std::forward<F>(f), workers]() mutable {
      // Without this every product of a task is one thread's, the
      // largest ones (the halves of the top cut) included.
      flint()->allow_workers(workers);
      f();
      running_tasks.fetch_sub(1, std::memory_order_acq_rel);
    });
  } catch (...) {
    running_tasks.fetch_sub(1, std::memory_order_acq_rel);
    return false;
  }
  return true;
}

// f and g at once when a thread is free (g goes to it as a copy, so that
// it is still whole to run here if its thread cannot start).
template <class F, class G>
void both(const F& f, const G& g) {
  std::thread t;
  if (start_task(t, g)) {
    f();
    t.join();
    return;
  }
  f();
  g();
}

// ---------------------------------------------------------------------------
// Arithmetic on the fast products.

std::uint64_t bits(mpz_srcptr v) { return mpz_sgn(v) == 0 ? 0 : mpz_sizeinbase(v, 2); }

// Gives v's limbs back (v = 0 would keep them).
void give_back(mpz_class& v) {
  mpz_class gone;
  gone.swap(v);
}

void fast_multiply(mpz_ptr r, mpz_srcptr a, mpz_srcptr b) {
  std::size_t na = mpz_size(a);
  std::size_t nb = mpz_size(b);
  if (std::min(na, nb) < detail::from(detail::multiply_from) || flint_pool < 2) {
    mpz_mul(r, a, b);
    return;
  }
  const bool negative = (mpz_sgn(a) < 0) != (mpz_sgn(b) < 0);
  if (na < nb) {
    std::swap(a, b);
    std::swap(na, nb);
  }
  mpz_t out;
  mpz_init2(out, static_cast<mp_bitcnt_t>(na + nb) * GMP_NUMB_BITS);
  mp_ptr d = out->_mp_d;
  flint()->multiply(d, a->_mp_d, static_cast<mp_size_t>(na), b->_mp_d, static_cast<mp_size_t>(nb));
  std::size_t size = na + nb;
  while (size > 0 && d[size - 1] == 0) --size;
  out->_mp_size = negative ? -static_cast<int>(size) : static_cast<int>(size);
  mpz_swap(r, out);
  mpz_clear(out);
}

void fast_multiply(mpz_class& r, const mpz_class& a, const mpz_class& b) {
  fast_multiply(r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
}

// A reciprocal of d: v = 2^(nd + p) / d, nd the bits of d, too small or too
// large by at most a few units.
struct Reciprocal {
  mpz_class v;
  std::uint64_t p = 0;
};

std::uint64_t leaf_reciprocal_bits() {
  return std::max<std::uint64_t>(128, detail::from(detail::divide_from) * GMP_NUMB_BITS);
}

// Newton's step for 1/D from X, a reciprocal with h bits: X' = X + X(1 - DX),
// with D (d's top p + 64 bits) good to far below p bits. The error of X
// squared, 2^-2h with h = p/2 + 32, is 2^-(p+64), so X' is good to p bits
// but for the rounding of its last terms.
void reciprocal(mpz_class& v, mpz_srcptr d, std::uint64_t nd, std::uint64_t p) {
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
  reciprocal(x, dt, ndt, h);
  mpz_class e;
  fast_multiply(e.get_mpz_t(), dt, x.get_mpz_t());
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
  fast_multiply(e, xt, e);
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
  fast_multiply(q, t.get_mpz_t(), rec.v.get_mpz_t());
  mpz_fdiv_q_2exp(q, q, nd + p - s);
  // The remainder tells how far q0 is off: a few units at most.
  fast_multiply(t.get_mpz_t(), q, d);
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

// q = floor(a / d) and, when r is not null, r = a - q d, for a >= 0 and
// d > 0; q and r distinct from a and d. `known`, when given, is a
// reciprocal of d with at least the bits of the quotient and 32 more.
void divide_floor(mpz_ptr q, mpz_ptr r, mpz_srcptr a, mpz_srcptr d, const Reciprocal* known) {
  const std::uint64_t na = bits(a);
  const std::uint64_t nd = bits(d);
  if (na < nd) {
    mpz_set_ui(q, 0);
    if (r != nullptr) mpz_set(r, a);
    return;
  }
  const std::uint64_t k = na - nd + 1;  // q < 2^k
  const std::uint64_t from_bits = detail::from(detail::divide_from) * GMP_NUMB_BITS;
  if (k < from_bits || nd < from_bits || flint_pool < 2) {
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
    Reciprocal made;
    made.p = k + 32;
    reciprocal(made.v, d, nd, made.p);
    divide_once(q, r, a, d, made, nd);
  }
}

// ---------------------------------------------------------------------------
// Radix conversion. A value of N digits is cut at the powers P_j = B^(D_j),
// D_j = D_0 2^j, D_0 at most a leaf's digits: each half of a cut is a task,
// and every cut at one level divides by (or multiplies by) the same power.

// Digits of the base a limb holds at least: the largest k with base^k below
// 2^64 (no maths library: the process has none loaded).
std::uint64_t digits_per_limb(int base) {
  std::uint64_t k = 0;
  for (std::uint64_t p = 1; !__builtin_mul_overflow(p, static_cast<std::uint64_t>(base), &p);) ++k;
  return std::max<std::uint64_t>(k, 1);
}

std::uint64_t leaf_digits(int base) {
  return std::max<std::uint64_t>(16,
                                 leaf_from.load(std::memory_order_relaxed) * digits_per_limb(base));
}

// B = 2^t c with c odd: B^D = c^D 2^(tD), so a ladder keeps only the odd
// powers c^(D_j), and a cut at B^D shifts by tD bits and divides (or
// multiplies) by c^D alone. For base ten that makes every power, its
// reciprocal and each product of a cut 30% shorter.
struct Ladder {
  std::vector<std::uint64_t> digits;  // D_j
  std::vector<mpz_class> powers;      // c^(D_j)
  unsigned twos = 0;                  // t

  std::uint64_t shift(std::size_t j) const { return twos * digits[j]; }
};

unsigned twos_of(int base) {
  return static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(base)));
}

// The least m with ceil(n / 2^m) <= leaf, and the powers below P_m.
Ladder build_ladder(std::uint64_t n, int base) {
  const std::uint64_t leaf = leaf_digits(base);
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
      fast_multiply(l.powers[j], l.powers[j - 1], l.powers[j - 1]);
    }
  }
  return l;
}

// q = floor(x / B^(D_j)), r = x - q B^(D_j) (q, r distinct from x).
void cut(const Ladder& ladder, std::size_t j, const Reciprocal* reciprocal, mpz_ptr q, mpz_ptr r,
         mpz_srcptr x) {
  const std::uint64_t shift = ladder.shift(j);
  if (shift == 0) {
    divide_floor(q, r, x, ladder.powers[j].get_mpz_t(), reciprocal);
    return;
  }
  mpz_class high;
  mpz_tdiv_q_2exp(high.get_mpz_t(), x, shift);
  divide_floor(q, r, high.get_mpz_t(), ladder.powers[j].get_mpz_t(), reciprocal);
  give_back(high);
  // r = (floor(x / 2^tD) - q c^D) 2^tD + x mod 2^tD.
  mpz_mul_2exp(r, r, shift);
  mpz_class low;
  mpz_tdiv_r_2exp(low.get_mpz_t(), x, shift);
  mpz_add(r, r, low.get_mpz_t());
}

// x >= B^(D_j).
bool reaches(const Ladder& ladder, std::size_t j, mpz_srcptr x) {
  const std::uint64_t shift = ladder.shift(j);
  if (bits(x) < shift + bits(ladder.powers[j].get_mpz_t())) return false;
  mpz_class high;
  mpz_tdiv_q_2exp(high.get_mpz_t(), x, shift);
  return mpz_cmp(high.get_mpz_t(), ladder.powers[j].get_mpz_t()) >= 0;
}

void release_gmp_text(char* text) {
  void (*release)(void*, std::size_t) = nullptr;
  mp_get_memory_functions(nullptr, nullptr, &release);
  release(text, std::strlen(text) + 1);
}

class TextWriter {
 public:
  TextWriter(const Ladder& ladder, std::vector<Reciprocal>& reciprocals, int base)
      : ladder_(ladder), reciprocals_(reciprocals), base_(base) {}

  // x < P_j (j = -1 meaning below P_0 but written as D_0 wide), exactly
  // `width` digits with leading zeros at out.
  // x is used up: its limbs are given back once it is cut, so that a
  // value lives only until its halves are made, not until they are
  // written.
  void padded(mpz_class& x, int j, std::uint64_t width, char* out) const {
    if (j <= 0 || mpz_size(x.get_mpz_t()) < leaf_from.load(std::memory_order_relaxed)) {
      leaf(x.get_mpz_t(), width, out);
      give_back(x);
      return;
    }
    const auto below = static_cast<std::size_t>(j - 1);
    mpz_class q, r;
    cut(ladder_, below, reciprocal_of(below), q.get_mpz_t(), r.get_mpz_t(), x.get_mpz_t());
    give_back(x);
    const std::uint64_t low = ladder_.digits[below];
    both([&] { padded(q, j - 1, width - low, out); },
         [&] { padded(r, j - 1, low, out + (width - low)); });
  }

  void leaf(mpz_srcptr x, std::uint64_t width, char* out) const {
    if (mpz_sgn(x) == 0) {
      std::memset(out, '0', width);
      return;
    }
    char* text = mpz_get_str(nullptr, -base_, x);
    const std::size_t length = std::strlen(text);
    std::memset(out, '0', width - length);
    std::copy_n(text, length, out + (width - length));
    release_gmp_text(text);
  }

  const Reciprocal* reciprocal_of(std::size_t j) const {
    return reciprocals_[j].p == 0 ? nullptr : &reciprocals_[j];
  }

 private:
  const Ladder& ladder_;
  std::vector<Reciprocal>& reciprocals_;
  int base_;
};

// A reciprocal for every level of `ladder` whose divisions take the fast
// path, all made at once: the top one is on the way of the first division,
// the others are ready long before their divisions.
std::vector<Reciprocal> make_reciprocals(const Ladder& ladder) {
  const std::size_t m = ladder.powers.size();
  std::vector<Reciprocal> reciprocals(m);
  std::vector<std::thread> makers;
  for (std::size_t j = 0; j < m; ++j) {
    const mpz_srcptr d = ladder.powers[j].get_mpz_t();
    const std::uint64_t nd = bits(d);
    if (nd < detail::from(detail::divide_from) * GMP_NUMB_BITS) continue;
    // A piece below B^(2D) shifted by tD is below c^D B^D: its quotient
    // by c^D has at most the bits of B^D.
    std::uint64_t quotient_bits = nd + ladder.shift(j) + 1;
    // The top level divides once: half the bits, in two chunks.
    if (j + 1 == m) quotient_bits = quotient_bits / 2 + 34;
    auto make = [&reciprocals, j, d, nd, quotient_bits] {
      reciprocals[j].p = quotient_bits + 40;
      reciprocal(reciprocals[j].v, d, nd, reciprocals[j].p);
    };
    std::thread t;
    if (j + 1 < m && start_task(t, make)) {
      makers.push_back(std::move(t));
    } else {
      make();
    }
  }
  for (std::thread& t : makers) t.join();
  return reciprocals;
}

// The digits of x, which is below the lowest power (GMP's, unpadded), put
// right before `cursor`, a sign before them when `negative`; `text` is then
// cut to the number's text, which ends at `end`.
void finish_text(std::string& text, char* cursor, const char* end, mpz_srcptr x, int base,
                 bool negative) {
  char* head = mpz_get_str(nullptr, -base, x);
  const std::size_t head_length = std::strlen(head);
  cursor -= head_length;
  std::copy_n(head, head_length, cursor);
  release_gmp_text(head);
  if (negative) *--cursor = '-';
  const auto start = static_cast<std::size_t>(cursor - text.data());
  const auto length = static_cast<std::size_t>(end - cursor);
  text.erase(0, start);
  text.resize(length);
}

std::string parallel_get_str(mpz_srcptr v, int base, std::size_t spare) {
  const std::uint64_t n = mpz_sizeinbase(v, base);
  Ladder ladder = build_ladder(n, base);
  const std::size_t m = ladder.powers.size();
  std::vector<Reciprocal> reciprocals = make_reciprocals(ladder);
  const TextWriter writer(ladder, reciprocals, base);

  const bool negative = mpz_sgn(v) < 0;
  mpz_t magnitude;  // |v|, sharing v's limbs: only read
  *magnitude = *v;
  magnitude->_mp_size = std::abs(v->_mp_size);

  // The text is built right-aligned: the lowest digits first (the
  // remainder of the top division), each cut along the leftmost path giving
  // the next digits up. Its block is taken after the top division, whose
  // products are the largest part of the peak.
  std::string text;
  char* end = nullptr;
  struct Piece {
    mpz_class value;
    int level;
    std::uint64_t from_end;  // digits of the text right of its own
  };
  std::vector<Piece> pieces;
  pieces.reserve(m);
  std::vector<std::thread> workers;
  std::vector<std::size_t> waiting;
  std::uint64_t written = 0;
  mpz_class current;
  mpz_srcptr x = magnitude;
  for (std::size_t j = m; j-- > 0;) {
    if (reaches(ladder, j, x)) {
      mpz_class q;
      Piece piece;
      cut(ladder, j, writer.reciprocal_of(j), q.get_mpz_t(), piece.value.get_mpz_t(), x);
      piece.level = static_cast<int>(j);
      piece.from_end = written;
      written += ladder.digits[j];
      pieces.push_back(std::move(piece));
      current = std::move(q);
      x = current.get_mpz_t();
    }
    // Only the top division divides by the top power (each piece divides
    // by the powers below its own).
    if (j + 1 == m) {
      give_back(ladder.powers[j]);
      reciprocals[j] = Reciprocal();
    }
    if (end == nullptr) {
      text.assign(n + 1 + spare, '0');
      end = text.data() + n + 1;
    }
    if (pieces.empty() || pieces.back().level != static_cast<int>(j)) continue;
    const Piece& last = pieces.back();
    char* const out = end - last.from_end - ladder.digits[j];
    std::thread t;
    const std::uint64_t width = ladder.digits[j];
    Piece& last_piece = pieces.back();
    if (start_task(t, [&writer, &last_piece, width, out] {
          writer.padded(last_piece.value, last_piece.level, width, out);
        })) {
      workers.push_back(std::move(t));
    } else {
      waiting.push_back(pieces.size() - 1);
    }
  }
  if (end == nullptr) {  // no level at all
    text.assign(n + 1 + spare, '0');
    end = text.data() + n + 1;
  }
  for (const std::size_t i : waiting) {
    Piece& p = pieces[i];
    const std::uint64_t width = ladder.digits[static_cast<std::size_t>(p.level)];
    writer.padded(p.value, p.level, width, end - p.from_end - width);
  }
  for (std::thread& t : workers) t.join();
  finish_text(text, end - written, end, x, base, negative);
  return text;
}

class ValueReader {
 public:
  ValueReader(const Ladder& ladder, int base) : ladder_(ladder), base_(base) {}

  // The value of `length` digits at d.
  void read(mpz_ptr r, const char* d, std::uint64_t length) const {
    if (ladder_.digits.empty() || length <= ladder_.digits[0]) {
      leaf(r, d, length);
      return;
    }
    std::size_t j = 0;
    while (j + 1 < ladder_.digits.size() && ladder_.digits[j + 1] < length) ++j;
    const std::uint64_t low = ladder_.digits[j];
    mpz_class high, rest;
    both([&] { read(high.get_mpz_t(), d, length - low); },
         [&] { read(rest.get_mpz_t(), d + (length - low), low); });
    // high B^D + rest = high c^D 2^tD + rest.
    fast_multiply(r, high.get_mpz_t(), ladder_.powers[j].get_mpz_t());
    mpz_mul_2exp(r, r, ladder_.shift(j));
    mpz_add(r, r, rest.get_mpz_t());
  }

 private:
  void leaf(mpz_ptr r, const char* d, std::uint64_t length) const {
    void* (*allocate)(std::size_t) = nullptr;
    void (*release)(void*, std::size_t) = nullptr;
    mp_get_memory_functions(&allocate, nullptr, &release);
    auto* copy = static_cast<char*>(allocate(length + 1));
    std::memcpy(copy, d, length);
    copy[length] = '\0';
    mpz_set_str(r, copy, base_);
    release(copy, length + 1);
  }

  const Ladder& ladder_;
  int base_;
};

bool threaded() { return thread_count() > 1 && flint() != nullptr; }

// The parallel path only when its memory can be had: otherwise GMP's own,
// which needs less, and fails no sooner than it did without threads (a
// failed allocation inside FLINT ends the process, so it must not start
// short). Address space is what a limit (ulimit -v) refuses first, and
// threads take plenty of it: a stack each, for the tasks and for FLINT's
// pool, and the arenas glibc gives threads (64 MiB each, at most kArenas).
bool affordable(std::size_t limbs) {
  rlimit stack{};
  std::uint64_t stack_bytes = std::uint64_t{32} << 20;  // glibc's size when unlimited
  if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY) {
    stack_bytes = std::max<std::uint64_t>(stack.rlim_cur, std::uint64_t{1} << 20);
  }
  const std::uint64_t bytes = extra_bytes(limbs) + 2 * std::uint64_t{thread_count()} * stack_bytes +
                              kArenas * (std::uint64_t{64} << 20);
  if (bytes > (std::uint64_t{1} << 46)) return false;
  void* probe = std::malloc(static_cast<std::size_t>(bytes));
  if (probe == nullptr) return false;
  std::free(probe);
  return true;
}

}  // namespace

void detail::multiply(mpz_ptr r, mpz_srcptr a, mpz_srcptr b) {
  if (!threaded() || !affordable(mpz_size(a) + mpz_size(b))) {
    mpz_mul(r, a, b);
    return;
  }
  const Region region;
  // Two copies of one value (`d*`: the copy written to is its own) make a
  // square, which FLINT's transform does in about three quarters of the
  // time; telling them apart takes a comparison of the first limbs that
  // differ.
  if (a != b && mpz_cmp(a, b) == 0) b = a;
  fast_multiply(r, a, b);
}

void detail::tdiv_qr(mpz_ptr q, mpz_ptr r, mpz_srcptr a, mpz_srcptr d) {
  if (!threaded() || !affordable(mpz_size(a))) {
    if (r == nullptr) {
      mpz_tdiv_q(q, a, d);
    } else {
      mpz_tdiv_qr(q, r, a, d);
    }
    return;
  }
  const Region region;
  // Truncation: the quotient of the magnitudes, negated when exactly one
  // operand is negative; the remainder takes the dividend's sign.
  mpz_t ma, md;  // the magnitudes, sharing the operands' limbs
  *ma = *a;
  ma->_mp_size = std::abs(a->_mp_size);
  *md = *d;
  md->_mp_size = std::abs(d->_mp_size);
  divide_floor(q, r, ma, md, nullptr);
  if ((mpz_sgn(a) < 0) != (mpz_sgn(d) < 0)) mpz_neg(q, q);
  if (r != nullptr && mpz_sgn(a) < 0) mpz_neg(r, r);
}

void detail::sqrt(mpz_ptr r, mpz_srcptr n) {
  if (!threaded() || !affordable(mpz_size(n))) {
    mpz_sqrt(r, n);
    return;
  }
  const Region region;
  newton_root(r, n);
}

void detail::pow_ui(mpz_ptr r, mpz_srcptr x, unsigned long e) {
  if (!threaded() || mpz_sgn(x) == 0 || !affordable(bits(x) * e / GMP_NUMB_BITS)) {
    mpz_pow_ui(r, x, e);
    return;
  }
  // |x| = u 2^t: u^e by squaring from the top bit, then the shift.
  const mp_bitcnt_t t = mpz_scan1(x, 0);
  mpz_class u;
  mpz_tdiv_q_2exp(u.get_mpz_t(), x, t);
  mpz_abs(u.get_mpz_t(), u.get_mpz_t());
  if (u == 1) {
    mpz_pow_ui(r, x, e);  // a power of two is a shift already
    return;
  }
  const Region region;
  mpz_class acc = u;
  for (int i = 62 - __builtin_clzl(e); i >= 0; --i) {
    fast_multiply(acc, acc, acc);
    if ((e >> i) & 1) fast_multiply(acc, acc, u);
  }
  mpz_mul_2exp(r, acc.get_mpz_t(), t * e);
  if (mpz_sgn(x) < 0 && (e & 1) != 0) mpz_neg(r, r);
}

std::string detail::get_str(mpz_srcptr v, int base, std::size_t spare) {
  // In a base that is a power of two GMP's conversion is a linear pass.
  const bool power_of_two = (base & (base - 1)) == 0;
  if (mpz_size(v) < from(text_from) || power_of_two || !threaded() || !affordable(mpz_size(v))) {
    std::string text(mpz_sizeinbase(v, base) + 2 + spare, '\0');
    mpz_get_str(text.data(), -base, v);
    text.resize(std::char_traits<char>::length(text.data()));
    return text;
  }
  const Region region;
  return parallel_get_str(v, base, spare);
}

void detail::set_str(mpz_ptr r, const char* digits, std::size_t n, int base) {
  const std::size_t whole = n / digits_per_limb(base);
  const bool power_of_two = (base & (base - 1)) == 0;
  if (whole < detail::from(detail::text_from) || power_of_two || !threaded() ||
      !affordable(whole)) {
    mpz_set_str(r, digits, base);
    return;
  }
  const Region region;
  const Ladder ladder = build_ladder(n, base);
  const ValueReader reader(ladder, base);
  reader.read(r, digits, n);
}

std::uint64_t estimates_missed() { return fallbacks.load(std::memory_order_relaxed); }

}  // namespace kelvo::parallel
