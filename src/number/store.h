// The heap block behind a Number that does not fit a machine word, and the
// count its copies share it by.
#ifndef KELVO_NUMBER_STORE_H_
#define KELVO_NUMBER_STORE_H_

#include <gmpxx.h>

#include <atomic>
#include <cstddef>
#include <utility>

namespace kelvo {

/// Loading a register, duplicating the top of the stack or keeping a value
/// in an array all copy a number, and a program that loops over a big value
/// does so on every pass: a copy of a block is a count, and the block is
/// copied only when one holder writes to it while another still has it.
/// The count is atomic, so holders in different threads may copy and drop
/// their shares; one Number is not itself safe to use from two threads.
struct NumberStore {
  // Acquire on the test and release on each drop: a holder that finds
  // itself alone sees every read the others made before they let go.
  std::atomic<std::size_t> holders{1};

  void retain() { holders.fetch_add(1, std::memory_order_relaxed); }
  /// True when this was the last holder (the caller then deletes it).
  bool drop() { return holders.fetch_sub(1, std::memory_order_acq_rel) == 1; }
  bool alone() const { return holders.load(std::memory_order_acquire) == 1; }
};

/// A value in binary: the GMP integer and the count, 24 bytes before its limbs.
struct BigStore : NumberStore {
  BigStore() = default;
  explicit BigStore(const mpz_class& v) : value(v) {}
  explicit BigStore(mpz_class&& v) { mpz_swap(value.get_mpz_t(), v.get_mpz_t()); }
  mpz_class value;
};

}  // namespace kelvo

#endif  // KELVO_NUMBER_STORE_H_
