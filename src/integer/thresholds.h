// The sizes from which each huge operation takes its parallel path, read by
// the entry points (integer/parallel.h) and by the rooms under them.
#ifndef KELVO_INTEGER_THRESHOLDS_H_
#define KELVO_INTEGER_THRESHOLDS_H_

#include <gmp.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kelvo::integer {

/// Sizes, in limbs of the smaller operand (or of the value converted, or of
/// the result), from which each operation takes its parallel path.
/// Measured with bench/huge_probe.cc on a 15-core machine (bench/README.md,
/// "huge"), on 2 threads as well as 15: below them GMP's single thread is
/// as quick or quicker. kNever: on that machine the parallel path never won
/// (FLINT's transforms gain 2 to 2.6 times on many threads, and a division
/// on its own needs a reciprocal of the divisor, about three products more
/// than GMP's division spends), so it is there for a faster multiplication.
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

/// The thresholds now; any thread may read them, tests alone change them
/// (between operations).
namespace threshold {
extern std::atomic<std::size_t> multiply;
extern std::atomic<std::size_t> divide;
extern std::atomic<std::size_t> quotient;
extern std::atomic<std::size_t> root;
extern std::atomic<std::size_t> text;
extern std::atomic<std::size_t> leaf;
}  // namespace threshold

inline std::size_t limbs_from(const std::atomic<std::size_t>& t) {
  return t.load(std::memory_order_relaxed);
}
inline std::uint64_t bits_from(const std::atomic<std::size_t>& t) {
  return std::uint64_t{limbs_from(t)} * GMP_NUMB_BITS;
}

/// Digits of `base` (2 to 36) that a limb holds at least: the largest k
/// with base^k below 2^64.
constexpr unsigned digits_per_limb(int base) {
  constexpr auto table = [] {
    std::array<unsigned char, 37> t{};
    for (std::uint64_t b = 2; b < t.size(); ++b) {
      unsigned k = 0;
      for (std::uint64_t p = 1; p <= ~std::uint64_t{0} / b; p *= b) ++k;
      t[b] = static_cast<unsigned char>(k);
    }
    return t;
  }();
  return table[static_cast<std::size_t>(base)];
}

}  // namespace kelvo::integer

#endif  // KELVO_INTEGER_THRESHOLDS_H_
