// Huge operations on every core the process may run on: products by FLINT's
// threaded FFT, divisions and square roots by Newton's method on top of
// them, and radix conversion by divide and conquer with its halves run as
// parallel tasks. Each entry point gives exactly GMP's result; below its
// threshold, or with one thread, it is GMP's own function and nothing else
// (no thread, no pool, no extra work), so small numbers and KELVO_THREADS=1
// run as they always did.
//
// Only one thread at a time may call these functions (the program's, as
// for every Number operation); the tasks they start are their own.
#ifndef KELVO_NUMBER_PARALLEL_H_
#define KELVO_NUMBER_PARALLEL_H_

#include <gmp.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvo::parallel {

/// Sizes, in limbs of the smaller operand (or of the value converted), from
/// which each operation takes its parallel path. Measured with
/// bench/huge_probe.cc on a 15-core machine (bench/README.md, "huge"), on
/// 2 threads as well as 15: below them GMP's single thread is as quick or
/// quicker. kNever: on that machine the parallel path never won (FLINT's
/// transforms gain 2 to 2.6 times on many threads, and a division on its
/// own needs a reciprocal of the divisor, about three products more than
/// GMP's division spends), so it is there for a faster multiplication.
inline constexpr std::size_t kNever = std::size_t{1} << 40;
struct Thresholds {
  std::size_t multiply_limbs;  // both factors at least this long
  std::size_t divide_limbs;    // a cut of a conversion or a root: divisor and quotient
  std::size_t quotient_limbs;  // a division on its own: divisor and quotient
  std::size_t root_limbs;      // the root at least this long
  std::size_t text_limbs;      // the value converted to or from text
  std::size_t leaf_limbs;      // conversions below this are GMP's own
};
Thresholds default_thresholds();
/// For tests: lower thresholds exercise every path on small operands.
void set_thresholds(const Thresholds& t);
Thresholds thresholds();

/// The number of threads huge operations use (thread_count() below):
/// KELVO_THREADS when it is set to a positive number, else the CPUs the
/// process may run on (sched_getaffinity), worked out on first use. 1 is
/// GMP's single thread.
/// Overrides thread_count(); 0 goes back to the environment and affinity.
void set_thread_count(unsigned n);

namespace detail {
extern std::atomic<unsigned> resolved_threads;
extern std::atomic<std::size_t> multiply_from;
extern std::atomic<std::size_t> divide_from;
extern std::atomic<std::size_t> quotient_from;
extern std::atomic<std::size_t> root_from;
extern std::atomic<std::size_t> text_from;
unsigned resolve_threads();
void multiply(mpz_ptr r, mpz_srcptr a, mpz_srcptr b);
void tdiv_qr(mpz_ptr q, mpz_ptr r, mpz_srcptr a, mpz_srcptr d);
void sqrt(mpz_ptr r, mpz_srcptr n);
void pow_ui(mpz_ptr r, mpz_srcptr x, unsigned long e);
std::string get_str(mpz_srcptr v, int base, std::size_t spare);
void set_str(mpz_ptr r, const char* digits, std::size_t n, int base);
inline std::size_t from(const std::atomic<std::size_t>& t) {
  return t.load(std::memory_order_relaxed);
}
}  // namespace detail

inline unsigned thread_count() {
  const unsigned n = detail::resolved_threads.load(std::memory_order_relaxed);
  return n != 0 ? n : detail::resolve_threads();
}

// Each entry point is inline up to its size test, so an operation on
// ordinary numbers costs one comparison more than GMP's function.

/// r = a * b (r may be a or b).
inline void multiply(mpz_ptr r, mpz_srcptr a, mpz_srcptr b) {
  const std::size_t na = mpz_size(a);
  const std::size_t nb = mpz_size(b);
  if ((na < nb ? na : nb) < detail::from(detail::multiply_from)) {
    mpz_mul(r, a, b);
    return;
  }
  detail::multiply(r, a, b);
}

/// mpz_tdiv_q, and mpz_tdiv_qr when r is not null (q and r distinct from
/// each other and from a and d); d must not be zero.
inline void tdiv_qr(mpz_ptr q, mpz_ptr r, mpz_srcptr a, mpz_srcptr d) {
  const std::size_t nd = mpz_size(d);
  if (nd < detail::from(detail::quotient_from) || mpz_size(a) < 2 * nd) {
    if (r == nullptr) {
      mpz_tdiv_q(q, a, d);
    } else {
      mpz_tdiv_qr(q, r, a, d);
    }
    return;
  }
  detail::tdiv_qr(q, r, a, d);
}

/// mpz_sqrt.
inline void sqrt(mpz_ptr r, mpz_srcptr n) {
  if (mpz_size(n) < 2 * detail::from(detail::root_from)) {
    mpz_sqrt(r, n);
    return;
  }
  detail::sqrt(r, n);
}

/// mpz_pow_ui (r distinct from x).
inline void pow_ui(mpz_ptr r, mpz_srcptr x, unsigned long e) {
  if (e < 64 || mpz_size(x) * e < 2 * detail::from(detail::multiply_from)) {
    mpz_pow_ui(r, x, e);
    return;
  }
  detail::pow_ui(r, x, e);
}

/// mpz_get_str(-base, v): upper case, a minus sign when negative, with
/// room for `spare` more bytes reserved behind the text.
inline bool huge_text(mpz_srcptr v) { return mpz_size(v) >= detail::from(detail::text_from); }
inline std::string get_str(mpz_srcptr v, int base, std::size_t spare) {
  return detail::get_str(v, base, spare);
}

/// mpz_set_str(r, digits, base) for `n` digit characters, each a digit of
/// the base (no sign, no blank), with digits[n] == '\0'.
inline void set_str(mpz_ptr r, const char* digits, std::size_t n, int base) {
  // A limb holds at least 12 digits of any base up to 36.
  if (n / 12 < detail::from(detail::text_from)) {
    mpz_set_str(r, digits, base);
    return;
  }
  detail::set_str(r, digits, n, base);
}

/// How many quotients estimated from a reciprocal were off by more than a
/// few units, and so redone by GMP's division (for tests: a reciprocal
/// that is not as good as its bits say still gives exact quotients, only
/// slowly).
std::uint64_t estimates_missed();

/// Bytes the parallel path of an operation on values of about `limbs`
/// limbs may hold at once beyond its operands (the caches of powers and
/// reciprocals, FFT buffers, the tasks' partial results); GMP's own path
/// needs about two thirds of it. The parallel path is taken only when a
/// block of this size can be had: otherwise the operation is GMP's, which
/// fails no sooner than it did without threads.
std::uint64_t extra_bytes(std::size_t limbs);

}  // namespace kelvo::parallel

#endif  // KELVO_NUMBER_PARALLEL_H_
