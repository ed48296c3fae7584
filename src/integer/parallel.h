// Huge operations on every core the process may run on: products by FLINT's
// threaded FFT, divisions and square roots by Newton's method on top of
// them, and radix conversion by divide and conquer with its halves run as
// tasks. Each entry point gives exactly GMP's result.
//
// Each entry point weighs its sizes once, here, inline: below its
// threshold it is GMP's own function and nothing else (no thread, no pool,
// FLINT not loaded, no memory probed), so ordinary numbers cost a
// comparison or two more than GMP's function. Past it, the path is taken
// when more than one thread is allowed, FLINT loads and the memory it
// needs can be had; otherwise it is GMP's function still.
//
// Any thread may call these functions: one parallel path runs at a time in
// the process, and a thread that asks while another's runs waits for it.
// When a thread cannot be started the operation is GMP's on the caller's
// thread. An allocation that fails, on the caller's thread or a task's,
// throws std::bad_alloc from the entry point (integer/small_blocks.h).
//
// The rooms under it, each with its own header: parallel_path (what an
// entry point holds on its path), flint_loader (FLINT, loaded on first
// use), task_pool (the helper threads), shared_allocator (GMP's memory
// functions while tasks run), fast_product (the threaded product of two
// integers), newton_division, inverse_root, radix_ladder with to_text and
// from_text (radix conversion each way), thresholds. They are the kernel's
// own: the layers above include this header, thresholds.h, and the
// allocators' and memory's headers (small_blocks, memory_room), and none
// of the rooms.
#ifndef KELVO_INTEGER_PARALLEL_H_
#define KELVO_INTEGER_PARALLEL_H_

#include <gmp.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "integer/thresholds.h"

namespace kelvo::integer {

/// What the kernel has to tell the person running the program. It writes
/// nothing itself: each warning goes to the hook its caller installed, with
/// the text the warning names, and is dropped when there is none.
enum class Warning : std::uint8_t {
  ThreadsIgnored,  // KELVO_THREADS is not a count; the text is its value
};
using WarningHook = void (*)(Warning warning, const char* text);
/// Installs `hook` (null for none); before any huge operation.
void set_warning_hook(WarningHook hook);

/// Called once, on the caller's thread, as the first parallel path of the
/// process opens (null, the default, for none): the place for process-wide
/// tuning that only the program, never a library, may ask for. Before any
/// huge operation.
void set_first_path_hook(void (*hook)());

/// The number of threads huge operations use (thread_count() below):
/// KELVO_THREADS when it is a positive whole number, at most the CPUs the
/// process may run on (sched_getaffinity), else those CPUs; worked out on
/// first use. Any other value of KELVO_THREADS is ignored, and handed once
/// to the warning hook. 1 is GMP's single thread.
/// Overrides thread_count() (up to 1024); 0 goes back to the environment
/// and affinity.
void set_thread_count(unsigned n);

namespace detail {
extern std::atomic<unsigned> resolved_threads;
unsigned resolve_threads();
// The paths past the thresholds: false, with nothing done, when the path
// cannot run (one thread, no FLINT, not the memory), and the caller's GMP
// function is the operation.
// b becomes a when the two are equal, so that GMP's function squares too.
bool multiply(mpz_ptr r, mpz_srcptr a, mpz_srcptr& b);
bool tdiv_qr(mpz_ptr q, mpz_ptr r, mpz_srcptr a, mpz_srcptr d);
bool sqrt(mpz_ptr r, mpz_srcptr n);
bool pow_ui(mpz_ptr r, mpz_srcptr x, unsigned long e);
bool get_str(std::string& text, mpz_srcptr v, int base, std::size_t spare);
bool set_str(mpz_ptr r, const char* digits, std::size_t n, int base);
// GMP's conversion to text.
std::string gmp_text(mpz_srcptr v, int base, std::size_t spare);
inline bool power_of_two(unsigned long n) { return (n & (n - 1)) == 0; }

// Whether x^e reaches the threshold of its products, cheapest test first.
// The power has at most bits * e bits, and its last product two factors
// of half that; what is multiplied is the power of the odd part of x (a
// power of two is a shift).
inline bool power_reaches(mpz_srcptr x, unsigned long e) {
  const std::uint64_t from = 2 * bits_from(threshold::multiply);
  const auto reaches = [e, from](std::uint64_t bits) {
    std::uint64_t most = 0;
    return __builtin_mul_overflow(bits, e, &most) || most >= from;
  };
  if (e < 64 || mpz_sgn(x) == 0) return false;
  const std::uint64_t bits = mpz_sizeinbase(x, 2);
  if (!reaches(bits)) return false;
  const std::uint64_t odd_bits = bits - mpz_scan1(x, 0);
  return odd_bits > 1 && reaches(odd_bits);
}
}  // namespace detail

inline unsigned thread_count() {
  const unsigned n = detail::resolved_threads.load(std::memory_order_relaxed);
  return n != 0 ? n : detail::resolve_threads();
}

/// r = a * b (r may be a or b). Two huge factors of one value are squared.
inline void multiply(mpz_ptr r, mpz_srcptr a, mpz_srcptr b) {
  const std::size_t na = mpz_size(a);
  const std::size_t nb = mpz_size(b);
  if ((na < nb ? na : nb) < limbs_from(threshold::multiply) || !detail::multiply(r, a, b)) {
    mpz_mul(r, a, b);
  }
}

/// mpz_tdiv_q, and mpz_tdiv_qr when r is not null (q and r distinct from
/// each other and from a and d); d must not be zero.
inline void tdiv_qr(mpz_ptr q, mpz_ptr r, mpz_srcptr a, mpz_srcptr d) {
  const std::size_t nd = mpz_size(d);
  if (nd < limbs_from(threshold::quotient) || mpz_size(a) < 2 * nd ||
      !detail::tdiv_qr(q, r, a, d)) {
    if (r == nullptr) {
      mpz_tdiv_q(q, a, d);
    } else {
      mpz_tdiv_qr(q, r, a, d);
    }
  }
}

/// mpz_sqrt (r distinct from n).
inline void sqrt(mpz_ptr r, mpz_srcptr n) {
  // The root has half the bits of n.
  if (mpz_sizeinbase(n, 2) < 2 * bits_from(threshold::root) || !detail::sqrt(r, n)) {
    mpz_sqrt(r, n);
  }
}

/// mpz_pow_ui (r distinct from x).
inline void pow_ui(mpz_ptr r, mpz_srcptr x, unsigned long e) {
  if (!detail::power_reaches(x, e) || !detail::pow_ui(r, x, e)) mpz_pow_ui(r, x, e);
}

/// mpz_get_str(-base, v): upper case, a minus sign when negative, with
/// room for `spare` more bytes reserved behind the text. In a base that is
/// a power of two GMP's conversion is a linear pass.
inline std::string get_str(mpz_srcptr v, int base, std::size_t spare) {
  std::string text;
  if (mpz_size(v) < limbs_from(threshold::text) ||
      detail::power_of_two(static_cast<unsigned long>(base)) ||
      !detail::get_str(text, v, base, spare)) {
    return detail::gmp_text(v, base, spare);
  }
  return text;
}

/// mpz_set_str(r, digits, base) for `n` digit characters, each a digit of
/// the base (no sign, no blank), with digits[n] == '\0'.
inline void set_str(mpz_ptr r, const char* digits, std::size_t n, int base) {
  if (n / digits_per_limb(base) < limbs_from(threshold::text) ||
      detail::power_of_two(static_cast<unsigned long>(base)) ||
      !detail::set_str(r, digits, n, base)) {
    mpz_set_str(r, digits, base);
  }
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
/// fails no sooner than it would without threads.
std::uint64_t extra_bytes(std::size_t limbs);

/// What the parallel paths have done since the process started, for tests
/// that tell whether an operation came near them: parallel paths opened,
/// requests for FLINT (which load it on the first), threads started for
/// tasks and tasks run on them.
struct Counters {
  std::uint64_t paths = 0;
  std::uint64_t flint_requests = 0;
  std::uint64_t threads_started = 0;
  std::uint64_t tasks_taken = 0;
};
Counters counters();

}  // namespace kelvo::integer

#endif  // KELVO_INTEGER_PARALLEL_H_
