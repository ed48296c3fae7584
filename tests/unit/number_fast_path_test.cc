// The in-place sum and difference against the literal algorithm of
// tests/oracle, and the kept powers of ten.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "number/number.h"
#include "number/powers.h"
#include "number_checks.h"
#include "oracle/literal.h"

namespace kelvo {
namespace {

using oracle::Dec;
using testing::same;

TEST(NumberInPlaceSum, AgreesWithTheLiteralSumAndDifference) {
  std::mt19937_64 rnd(99);
  gmp_randclass gmp(gmp_randinit_mt);
  gmp.seed(99);
  auto value = [&](unsigned long bits) {
    mpz_class v = gmp.get_z_bits(rnd() % (bits + 1));
    return (rnd() & 1) != 0 ? mpz_class(-v) : v;
  };
  for (int i = 0; i < 3000; ++i) {
    const Dec a{value(i < 1500 ? 70 : 400), static_cast<std::uint32_t>(rnd() % 4)};
    // Half the cases share a's shift (the in-place path), half do not.
    Dec b{value(i < 1500 ? 70 : 400), static_cast<std::uint32_t>(rnd() % 4)};
    if (i % 2 == 0) b.s = a.s;
    if (i % 7 == 0) b.u = -a.u;  // a sum of zero, and a difference of twice a
    const Dec minus_b{-b.u, b.s};
    SCOPED_TRACE(a.u.get_str() + "e-" + std::to_string(a.s) + " and " + b.u.get_str() + "e-" +
                 std::to_string(b.s));
    Number sum(a.u, a.s);
    Number::add_to(sum, Number(b.u, b.s));
    ASSERT_TRUE(same(sum, oracle::add(a, b)));
    Number difference(a.u, a.s);
    Number::subtract_from(difference, Number(b.u, b.s));
    ASSERT_TRUE(same(difference, oracle::add(a, minus_b)));
  }
}

TEST(PowersOfTen, TheKeptPowerIsAlwaysTheOneAskedFor) {
  // Repeats, neighbours, both sides of the kept range and back again: each
  // answer must be 10^n itself, whatever was asked before.
  const std::uint64_t asked[] = {0,
                                 1,
                                 63,
                                 64,
                                 64,
                                 65,
                                 64,
                                 1000,
                                 999,
                                 1000,
                                 5000,
                                 100,
                                 1000,
                                 70000,
                                 20,
                                 70000,
                                 kKeptTenDigits,
                                 kKeptTenDigits + 1,
                                 kKeptTenDigits,
                                 64};
  for (const std::uint64_t n : asked) {
    mpz_class expected;
    mpz_ui_pow_ui(expected.get_mpz_t(), 10, n);
    mpz_class got = power_of_ten(n);
    ASSERT_EQ(got, expected) << "10^" << n;
    got += 1;  // a caller's copy is its own
    ASSERT_EQ(power_of_ten(n), expected) << "10^" << n << " after a change to a copy";
  }
}

}  // namespace
}  // namespace kelvo
