// Baselines for bench/loop.sh: the same count of passes as the calculator's
// counting loop, as a bare C++ loop and as a loop of GMP additions and
// comparisons (what one pass of the calculator's loop computes).
#include <gmpxx.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s empty|gmp COUNT\n", argv[0]);
    return 2;
  }
  const unsigned long count = std::strtoul(argv[2], nullptr, 10);
  const auto start = std::chrono::steady_clock::now();
  unsigned long passes = 0;
  if (std::strcmp(argv[1], "empty") == 0) {
    for (unsigned long i = 0; i < count; ++i) {
      ++passes;
      asm volatile("" : "+r"(passes));  // keeps the loop from being folded away
    }
  } else {
    const mpz_class limit(count);
    const mpz_class one(1);
    mpz_class i(0);
    for (;;) {
      i += one;
      ++passes;
      if (cmp(limit, i) <= 0) break;
    }
    if (i != limit) return 1;
  }
  const double ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: %lu passes, %.2f ns per pass\n", argv[1], passes,
              ns / static_cast<double>(passes));
  return 0;
}
