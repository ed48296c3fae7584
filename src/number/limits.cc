#include "number/limits.h"

#include <dlfcn.h>
#include <gmp.h>
#include <gnu/lib-names.h>

#include <algorithm>

#include "integer/memory_room.h"
#include "integer/run_room.h"
#include "number/format.h"
#include "number/unscaled.h"

namespace kelvo::limits {

namespace {

constexpr double kLog2Of10 = 3.321928094887362;

// Bits added by d decimal digits of rescaling, rounded up generously.
std::uint64_t digit_bits(std::uint64_t d) {
  return static_cast<std::uint64_t>(static_cast<double>(d) * kLog2Of10) + 1;
}

// Blocks of the result's size an operation holds at its peak, for the
// memory check. Measured as the peak resident size less the operands, with
// GMP 6 on results of 10 to 40 MB: a sum holds the result and an operand
// rescaled to its shift (2); a product 4.0 and a power 3.5, most of it GMP's
// FFT scratch, counted as 5 since the address space also holds freed blocks
// not yet given back; a quotient 2.2 (the rescaled dividend, the quotient,
// the remainder's scratch); a square root 4.3; a number's text 3.5 times the
// text (the text, GMP's table of powers of the base, its scratch).
constexpr unsigned kSumCopies = 2;
constexpr unsigned kProductCopies = 5;
constexpr unsigned kQuotientCopies = 4;
constexpr unsigned kRootCopies = 5;
constexpr unsigned kTextCopies = 4;

// A limited run (integer/run_room.h) counts a result of this many bits
// and more against its limits: its bytes against the memory its values may
// hold, and one step for each such block of its bits against its steps, so
// that a step limit bounds the time of a run whose commands work on long
// numbers, not only their count. Smaller results count nothing here.
constexpr std::uint64_t kBitsPerStep = 4096;
// A modular power's work, in products of two words, per step: one pass of
// its loop multiplies and reduces numbers of the modulus's length.
constexpr std::uint64_t kWordProductsPerStep = 4096;

Refusal run_refusal(integer::RunRoom::Verdict v) {
  switch (v) {
  case integer::RunRoom::Fits: break;
  case integer::RunRoom::OverMemory: return ErrorKind::MemoryLimit;
  case integer::RunRoom::OverSteps: return ErrorKind::StepLimit;
  }
  return std::nullopt;
}

// A result of `bits` bits against the limits of the run, if any.
Refusal over_run_limits(std::uint64_t bits) {
  integer::RunRoom* run = integer::RunRoom::current();
  if (run == nullptr || bits < kBitsPerStep) return std::nullopt;
  if (auto over = run_refusal(run->admit_bytes(bits / 8))) return over;
  return run_refusal(run->charge_steps(bits / kBitsPerStep));
}

// More than the run may hold, or than the process can still hold.
Refusal no_room(std::uint64_t bits, unsigned copies) {
  if (auto over = over_run_limits(bits)) return over;
  if (!integer::room_for_bits(bits, copies)) return kTooLarge;
  return std::nullopt;
}

// Past the bit limit, or more than the run or the process can hold.
Refusal too_large(std::uint64_t b, unsigned copies) {
  if (b > kMaxBits) return kTooLarge;
  return no_room(b, copies);
}

// The C library's log2, from the maths library loaded on the first call, or
// null when it cannot be loaded. Only a power near the size limit asks for
// it (see power_estimate), so a run that never comes near does not load it.
using Log2 = double (*)(double);
Log2 system_log2() {
  static const Log2 log2_function = []() -> Log2 {
    void* library = dlopen(LIBM_SO, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    return reinterpret_cast<Log2>(dlsym(library, "log2"));
  }();
  return log2_function;
}

enum class PowerSize { Fits, TooLarge, TooLargeUnlessShiftFails };

// How |x|^n with |x| >= 2, n >= 1 compares with the limit. The measure is
// the estimate E = n * log2|x| + 1 in doubles, with log2|x| taken from the
// mantissa and exponent of mpz_get_d_2exp: refused at once when E > 2^31,
// refused after the shift checks when E == 2^31 exactly (the bits are then
// counted as floor(E) + 1), accepted below.
//
// With b = bits of |x|, the mantissa m lies in [1/2, 1) and log2 m in
// [-1, 0] (the C library's log2 is faithful, and -1 and 0 are doubles), so
// log2|x| = b + log2 m, rounded, lies in [b - 1, b]. Rounding is monotonic,
// so n (b - 1) >= 2^31 gives E >= 2^31 + 1, and n b <= 2^31 - 2 gives
// E <= 2^31 - 1. Only between the two, where |x|^n is within a factor |x|
// of the limit, does E depend on log2 itself, and there it is computed as
// it always was.
PowerSize power_estimate(const mpz_class& magnitude, std::uint64_t n) {
  const std::uint64_t b = mpz_sizeinbase(magnitude.get_mpz_t(), 2);
  if (n > kMaxBits || b - 1 >= (kMaxBits + n - 1) / n) return PowerSize::TooLarge;
  if (b <= (kMaxBits - 2) / n) return PowerSize::Fits;
  const Log2 log2_function = system_log2();
  if (log2_function == nullptr) return PowerSize::TooLarge;  // cannot measure it: refuse
  long exponent2 = 0;
  const double mantissa = mpz_get_d_2exp(&exponent2, magnitude.get_mpz_t());
  const double log2_magnitude = static_cast<double>(exponent2) + log2_function(mantissa);
  const double estimate = static_cast<double>(n) * log2_magnitude + 1.0;
  if (estimate > static_cast<double>(kMaxBits)) return PowerSize::TooLarge;
  if (static_cast<std::uint64_t>(estimate) + 1 > kMaxBits)
    return PowerSize::TooLargeUnlessShiftFails;
  return PowerSize::Fits;
}

// The bits of |x|^n with |x| >= 2, n >= 1, for the memory check. n times
// the bits of |x| bounds them only within a factor of up to two (for |x| =
// 2), so a power large enough to be measured is sized with log2, with a
// margin far above the rounding of the doubles.
std::uint64_t power_bits(const mpz_class& magnitude, std::uint64_t n) {
  const std::uint64_t bound = n * mpz_sizeinbase(magnitude.get_mpz_t(), 2);
  if (bound / 8 < integer::kUnmeasuredBytes) return bound;
  const Log2 log2_function = system_log2();
  if (log2_function == nullptr) return bound;
  long exponent2 = 0;
  const double mantissa = mpz_get_d_2exp(&exponent2, magnitude.get_mpz_t());
  const double bits =
      static_cast<double>(n) * (static_cast<double>(exponent2) + log2_function(mantissa));
  return std::min(bound, static_cast<std::uint64_t>(bits) + 64);
}

// A limited run counts a modular power's steps by its work: a pass of its
// loop for each bit of the exponent, each a product and a reduction of
// numbers of the modulus's length.
Refusal over_run_steps(const Number& y, const Number& m) {
  integer::RunRoom* run = integer::RunRoom::current();
  if (run == nullptr) return std::nullopt;
  const unsigned __int128 words = m.bit_length() / GMP_NUMB_BITS + 1;
  const unsigned __int128 work = words * words * y.bit_length() / kWordProductsPerStep;
  const std::uint64_t steps = work > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(work);
  return steps == 0 ? std::nullopt : run_refusal(run->charge_steps(steps));
}

}  // namespace

std::uint64_t rescaled_bits(const Number& n, std::uint64_t t) {
  if (n.is_zero()) return 0;
  return n.bit_length() + (t > n.shift() ? digit_bits(t - n.shift()) : 0);
}

Refusal check_add_wide(const Number& a, const Number& b) {
  // A limited run counts the sum's work first.
  if (integer::RunRoom::current() != nullptr) {
    if (auto over = over_run_limits(std::max(a.bit_length(), b.bit_length()))) return over;
  }
  // Equal shifts and operands short of the limit by a limb or more: the sum
  // fits, and counting bits is not needed (the common sum of a loop).
  // Below the size whose memory is measured, too.
  constexpr std::uint64_t kRoomyBits =
      std::min(kMaxBits - GMP_NUMB_BITS, integer::kUnmeasuredBytes * 8 - GMP_NUMB_BITS);
  if (a.shift() == b.shift() && ((a.held_small() && b.held_small()) ||
                                 (a.bit_length() <= kRoomyBits && b.bit_length() <= kRoomyBits))) {
    return std::nullopt;
  }
  const std::uint32_t t = std::max(a.shift(), b.shift());
  return too_large(std::max(rescaled_bits(a, t), rescaled_bits(b, t)) + 1, kSumCopies);
}

Refusal check_multiply(const Number& a, const Number& b) {
  if (std::uint64_t{a.shift()} + b.shift() > kMaxShift) return kShiftTooLarge;
  return too_large(a.bit_length() + b.bit_length(), kProductCopies);
}

Refusal check_divide(const Number& a, const Number& b, std::uint32_t k) {
  const std::uint64_t m = std::max(a.shift(), b.shift());
  if (m + k > kMaxShift) return kShiftTooLarge;
  return too_large(std::max(rescaled_bits(a, m + k), rescaled_bits(b, m)), kQuotientCopies);
}

Refusal check_power(const Number& x, const Number& y, std::uint32_t k) {
  if (y.is_zero()) return std::nullopt;
  mpz_class e = Unscaled(y.rescale(0)).copy();
  mpz_abs(e.get_mpz_t(), e.get_mpz_t());
  if (sgn(e) == 0) return std::nullopt;
  // The power's shift is x.shift * e, whatever x's digits are.
  if (x.shift() > 0) {
    if (!mpz_fits_ulong_p(e.get_mpz_t()) || mpz_get_ui(e.get_mpz_t()) > kMaxShift / x.shift()) {
      return kShiftTooLarge;
    }
  }
  mpz_class magnitude = Unscaled(x).copy();
  mpz_abs(magnitude.get_mpz_t(), magnitude.get_mpz_t());
  PowerSize size = PowerSize::Fits;
  // The bits of the power (an estimate with a margin) and of the dividend of
  // its reciprocal, and the copies they take, for the memory check. A power
  // of two is a shift, which GMP writes straight into the result (measured:
  // 41 MB at the peak for 2^320000000, a result of 40 MB).
  std::uint64_t widest_bits = 0;
  unsigned copies = kProductCopies;
  if (magnitude > 1) {
    if (!mpz_fits_ulong_p(e.get_mpz_t())) return kTooLarge;
    const std::uint64_t n = mpz_get_ui(e.get_mpz_t());
    size = power_estimate(magnitude, n);
    if (size == PowerSize::TooLarge) return kTooLarge;
    // Near the limit at most here, so n times the bits cannot overflow.
    widest_bits = power_bits(magnitude, n);
    if (mpz_popcount(magnitude.get_mpz_t()) == 1 && !y.is_negative()) copies = kSumCopies;
  }
  if (y.is_negative() && !x.is_zero()) {
    // 1 / power at scale k: the dividend is 1 rescaled to power.shift + k.
    const std::uint64_t power_shift = std::uint64_t{x.shift()} * mpz_get_ui(e.get_mpz_t());
    if (power_shift + k > kMaxShift) return kShiftTooLarge;
    if (digit_bits(power_shift + k) + 1 > kMaxBits) return kTooLarge;
    widest_bits = std::max(widest_bits, digit_bits(power_shift + k) + 1);
  }
  if (size == PowerSize::TooLargeUnlessShiftFails) return kTooLarge;
  return no_room(widest_bits, copies);
}

Refusal check_modular_power(const Number& x, const Number& y, const Number& m) {
  if (auto over = over_run_steps(y, m)) return over;
  if (x.shift() == 0 && m.shift() == 0) return std::nullopt;  // every value stays below m
  if (Number::equals(m, Number::from_u32(1))) return std::nullopt;
  const mpz_class e = Unscaled(y.rescale(0)).copy();
  // Follow the shifts of the loop: they depend only on the operands' shifts
  // and on the exponent's bits, and they at least double with every bit.
  const std::uint64_t ms = m.shift();
  std::uint64_t bs = std::max<std::uint64_t>(x.shift(), ms);
  std::uint64_t rs = 0;
  std::uint64_t widest = bs;
  const std::size_t n = sgn(e) == 0 ? 0 : mpz_sizeinbase(e.get_mpz_t(), 2);
  for (std::size_t i = 0; i < n; ++i) {
    if (mpz_tstbit(e.get_mpz_t(), i)) {
      if (rs + bs > kMaxShift) return kShiftTooLarge;
      widest = std::max(widest, rs + bs);
      rs = std::max(rs + bs, ms);
    }
    if (i + 1 == n) break;  // the last squaring is never used
    if (2 * bs > kMaxShift) return kShiftTooLarge;
    widest = std::max(widest, 2 * bs);
    bs = std::max(2 * bs, ms);
  }
  // Every kept value is below m in magnitude, so its unscaled value has at
  // most bits(m) + (its shift - m.shift) decimal digits' worth of bits; a
  // product has at most twice that.
  return too_large(2 * (m.bit_length() + x.bit_length() + digit_bits(widest)) + 64, kSumCopies);
}

Refusal check_square_root(const Number& n, std::uint32_t k) {
  if (n.is_zero() || n.is_negative()) return std::nullopt;
  const std::uint64_t s = std::max(n.shift(), k);
  // The root is taken of n's unscaled value rescaled to shift 2s.
  return too_large(rescaled_bits(n, 2 * s), kRootCopies);
}

Refusal check_text(const Number& n, std::uint32_t base) {
  const std::uint64_t length = text_length_bound(n, base);
  if (length > kMaxTextLength) return kTooLarge;
  // A limited run counts the text as it counts a result: a number of few
  // digits and a shift of millions has a text of millions of bytes.
  return no_room(length * 8, kTextCopies);
}

}  // namespace kelvo::limits
