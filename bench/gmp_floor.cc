// The floor for bench/number_bench.sh: the same work done by a few direct
// GMP calls, with no calculator around it. Prints the seconds each took.
#include <gmp.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  mpz_t a, b, c;
  mpz_inits(a, b, c, nullptr);
  auto t = std::chrono::steady_clock::now();
  mpz_ui_pow_ui(a, 2, 1000000);
  // mpz_sizeinbase can be one too high in base 10 and counts neither a sign nor the closing zero
  // byte, hence the 2 more. The text is never printed, so its spare bytes stay.
  std::string text(mpz_sizeinbase(a, 10) + 2, '\0');
  mpz_get_str(text.data(), 10, a);
  std::printf("2^1000000 to decimal text     %.3f s\n", seconds_since(t));

  t = std::chrono::steady_clock::now();
  mpz_ui_pow_ui(b, 10, 200000);
  mpz_mul_ui(b, b, 2);
  mpz_sqrt(a, b);
  text.assign(mpz_sizeinbase(a, 10) + 2, '\0');
  mpz_get_str(text.data(), 10, a);
  std::printf("isqrt(2*10^200000) to text    %.3f s\n", seconds_since(t));

  // Built before the clock restarts, so that making the input is not timed.
  const std::string digits(1000000, '7');
  t = std::chrono::steady_clock::now();
  mpz_set_str(a, digits.c_str(), 10);
  text.assign(mpz_sizeinbase(a, 10) + 2, '\0');
  mpz_get_str(text.data(), 10, a);
  std::printf("1,000,000 digits in and out   %.3f s\n", seconds_since(t));

  t = std::chrono::steady_clock::now();
  mpz_ui_pow_ui(b, 10, 100);
  mpz_tdiv_q_ui(a, b, 7);  // 1/7 at 100 digits
  // 84 is the least number of hex digits that covers 100 decimal ones: 16^83 is below 10^100,
  // 16^84 above it. b still holds 10^100, the divisor that leaves the fraction as an 84-digit
  // integer.
  mpz_ui_pow_ui(c, 16, 84);
  mpz_mul(a, a, c);
  mpz_tdiv_q(a, a, b);
  text.assign(mpz_sizeinbase(a, 16) + 2, '\0');
  mpz_get_str(text.data(), 16, a);
  std::printf("1/7 at 100 digits in base 16  %.6f s\n", seconds_since(t));
  mpz_clears(a, b, c, nullptr);
  return 0;
}
