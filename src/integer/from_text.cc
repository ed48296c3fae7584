/*
 * Reads a long run of digits recursively against one ladder of powers, built for the whole length
 * and shared read-only by every level. read() splits until a piece fits the lowest rung, leaf()
 * hands that piece to GMP, and the halves are joined on the way back up.
 */
#include "integer/from_text.h"

#include <gmpxx.h>

#include <cstdint>
#include <cstring>

#include "integer/fast_product.h"
#include "integer/radix_ladder.h"
#include "integer/task_pool.h"

namespace kelvo::integer {

namespace {

class ValueReader {
 public:
  ValueReader(const Ladder& ladder, int base) : ladder_(ladder), base_(base) {}

  // The value of `length` digits at d.
  void read(mpz_ptr r, const char* d, std::uint64_t length) const {
    if (ladder_.digits.empty() || length <= ladder_.digits[0]) {
      leaf(r, d, length);
      return;
    }
    // Takes the last rung shorter than the length, so the high part keeps at least one digit: with
    // rungs of 100, 200 and 400, 400 digits split at 200, and 401 split at 400.
    std::size_t j = 0;
    while (j + 1 < ladder_.digits.size() && ladder_.digits[j + 1] < length) ++j;
    const std::uint64_t low = ladder_.digits[j];
    mpz_class high, rest;
    // Each half writes its own integer; the join below needs both finished.
    both([&] { read(high.get_mpz_t(), d, length - low); },
         [&] { read(rest.get_mpz_t(), d + (length - low), low); });
    // high B^D + rest = high c^D 2^tD + rest.
    product(r, high.get_mpz_t(), ladder_.powers[j].get_mpz_t());
    mpz_mul_2exp(r, r, ladder_.shift(j));
    mpz_add(r, r, rest.get_mpz_t());
  }

 private:
  // GMP reads a string that ends in a null, which the digits here do not.
  void leaf(mpz_ptr r, const char* d, std::uint64_t length) const {
    void* (*allocate)(std::size_t) = nullptr;
    void (*release)(void*, std::size_t) = nullptr;
    mp_get_memory_functions(&allocate, nullptr, &release);
    // The release is told the same length + 1 bytes.
    auto* copy = static_cast<char*>(allocate(length + 1));
    std::memcpy(copy, d, length);
    copy[length] = '\0';
    mpz_set_str(r, copy, base_);
    release(copy, length + 1);
  }

  const Ladder& ladder_;
  int base_;
};

}  // namespace

void from_text(mpz_ptr r, const char* digits, std::size_t n, int base) {
  const Ladder ladder = build_ladder(n, base);
  const ValueReader reader(ladder, base);
  reader.read(r, digits, n);
}

}  // namespace kelvo::integer
