// The square root by Newton's inverse root against GMP's mpz_sqrt and the
// literal oracle. The thresholds are lowered so that roots of a few
// thousand bits take several of Newton's steps above a 256-bit leaf on
// FLINT's threaded products, and every size in a range is tried, so each
// point where the number of steps changes is passed.
#include "integer/inverse_root.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "integer/flint_loader.h"
#include "integer/parallel.h"
#include "integer/parallel_path.h"
#include "oracle/literal.h"

namespace kelvo {
namespace {

using integer::Thresholds;

// Products threaded from 8 limbs (the leaf is then 256 bits), roots from
// 4 limbs of n.
constexpr Thresholds kLow{
    /*multiply_limbs=*/8, /*divide_limbs=*/8, /*quotient_limbs=*/8,
    /*root_limbs=*/2,     /*text_limbs=*/16,  /*leaf_limbs=*/5};

class ParallelInverseRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    integer::set_thresholds(kLow);
    integer::set_thread_count(4);
    random_.seed(20261226);
    flint_ = integer::flint_functions();
    ASSERT_NE(flint_, nullptr) << "FLINT loads";
  }
  void TearDown() override {
    integer::set_thresholds(integer::default_thresholds());
    integer::set_thread_count(0);
  }

  mpz_class random_bits(mp_bitcnt_t bits) {
    mpz_class v = random_.get_z_bits(bits);
    mpz_setbit(v.get_mpz_t(), bits - 1);
    return v;
  }

  // The shapes of n an estimate is most easily wrong on, at about `bits`.
  struct Shape {
    const char* name;
    std::function<mpz_class(ParallelInverseRoot&, mp_bitcnt_t)> make;
  };
  static std::vector<Shape> shapes() {
    return {
        {"random", [](ParallelInverseRoot& t, mp_bitcnt_t b) { return t.random_bits(b); }},
        {"square",
         [](ParallelInverseRoot& t, mp_bitcnt_t b) {
           const mpz_class x = t.random_bits(b / 2 + 1);
           return mpz_class(x * x);
         }},
        {"square less one",
         [](ParallelInverseRoot& t, mp_bitcnt_t b) {
           const mpz_class x = t.random_bits(b / 2 + 1);
           return mpz_class(x * x - 1);
         }},
        {"square plus one",
         [](ParallelInverseRoot& t, mp_bitcnt_t b) {
           const mpz_class x = t.random_bits(b / 2 + 1);
           return mpz_class(x * x + 1);
         }},
        {"power of four",
         [](ParallelInverseRoot&, mp_bitcnt_t b) { return mpz_class(1) << (b & ~1UL); }},
        {"power of four less one",
         [](ParallelInverseRoot&, mp_bitcnt_t b) {
           return mpz_class((mpz_class(1) << (b & ~1UL)) - 1);
         }},
        {"odd power of two",
         [](ParallelInverseRoot&, mp_bitcnt_t b) { return mpz_class(1) << (b | 1); }},
    };
  }

  // The root's own functions run inside a parallel path, as the entry
  // point runs them: their products on FLINT's transform, 4 threads.
  static integer::ParallelPath path() { return integer::ParallelPath(1000); }

  mpz_class newton(const mpz_class& n) const {
    const integer::ParallelPath held = path();
    mpz_class r;
    integer::newton_root(r.get_mpz_t(), n.get_mpz_t());
    return r;
  }

  gmp_randclass random_{gmp_randinit_default};
  const integer::FlintFunctions* flint_ = nullptr;
};

mpz_class gmp_root(const mpz_class& n) {
  mpz_class r;
  mpz_sqrt(r.get_mpz_t(), n.get_mpz_t());
  return r;
}

// The estimate itself, before any correction: within a few units of
// sqrt(n) 2^64, so that the doubt newton_root allows before it takes the
// remainder is never near.
TEST_F(ParallelInverseRoot, EstimateIsWithinAFewUnitsOfTheRoot) {
  std::uint64_t worst = 0;
  mpz_class exact, y, off;
  const integer::ParallelPath held = path();
  for (int i = 0; i < 600; ++i) {
    const auto bits = static_cast<mp_bitcnt_t>(
        1 + mpz_class(random_.get_z_range(i < 300 ? 3000 : 30000)).get_ui());
    const mpz_class n = random_bits(bits);
    mpz_mul_2exp(exact.get_mpz_t(), n.get_mpz_t(), 2 * integer::kRootGuard);
    mpz_sqrt(exact.get_mpz_t(), exact.get_mpz_t());
    integer::root_estimate(y.get_mpz_t(), n.get_mpz_t(), integer::kRootGuard);
    off = abs(y - exact);
    ASSERT_TRUE(mpz_fits_ulong_p(off.get_mpz_t())) << bits << " bits";
    worst = std::max<std::uint64_t>(worst, off.get_ui());
  }
  EXPECT_LE(worst, 4u);
}

// Every size near each point where the estimate takes one more of
// Newton's steps (n of about 768 2^j bits, with the 256-bit leaf), each in
// every shape: the same root as GMP's, through the entry point.
TEST_F(ParallelInverseRoot, RootsAreGmpRootsAtEverySizeAndShape) {
  for (mp_bitcnt_t step = 768; step <= mp_bitcnt_t{768} * 32; step *= 2) {
    for (mp_bitcnt_t bits = step - 48; bits <= step + 48; ++bits) {
      for (const Shape& shape : shapes()) {
        const mpz_class n = shape.make(*this, bits);
        mpz_class r;
        integer::sqrt(r.get_mpz_t(), n.get_mpz_t());
        ASSERT_EQ(r, gmp_root(n)) << shape.name << ", " << bits << " bits";
      }
    }
  }
  // And sizes of many steps, drawn at random.
  for (int i = 0; i < 120; ++i) {
    const auto bits =
        static_cast<mp_bitcnt_t>(2600 + mpz_class(random_.get_z_range(40000)).get_ui());
    for (const Shape& shape : shapes()) {
      const mpz_class n = shape.make(*this, bits);
      ASSERT_EQ(newton(n), gmp_root(n)) << shape.name << ", " << bits << " bits";
    }
  }
}

// Below the estimate's leaf and at the smallest values newton_root is
// exact as well, and the root may replace its operand.
TEST_F(ParallelInverseRoot, SmallValuesAndARootInPlace) {
  for (unsigned long v = 0; v < 300; ++v) {
    EXPECT_EQ(newton(mpz_class(v)), gmp_root(mpz_class(v))) << v;
  }
  for (const mp_bitcnt_t bits : {64UL, 65UL, 127UL, 128UL, 700UL, 5000UL}) {
    mpz_class n = random_bits(bits);
    const mpz_class expected = gmp_root(n);
    const integer::ParallelPath held = path();
    integer::newton_root(n.get_mpz_t(), n.get_mpz_t());
    EXPECT_EQ(n, expected) << bits << " bits, in place";
  }
}

// The literal transcription (Newton's guesses from n itself, one division
// each) agrees on values of several steps.
TEST_F(ParallelInverseRoot, RootsAreTheOraclesRoots) {
  for (int i = 0; i < 40; ++i) {
    const auto bits = static_cast<mp_bitcnt_t>(600 + mpz_class(random_.get_z_range(3000)).get_ui());
    const std::vector<Shape> all = shapes();
    const Shape& shape = all[static_cast<std::size_t>(i) % all.size()];
    const mpz_class n = shape.make(*this, bits);
    const oracle::Dec root = oracle::square_root(oracle::Dec{n, 0}, 0);
    EXPECT_EQ(newton(n), root.u) << shape.name << ", " << bits << " bits";
  }
}

// The same root on one thread (GMP's own), two, four and seven.
TEST_F(ParallelInverseRoot, SameRootOnEveryThreadCount) {
  std::vector<mpz_class> values;
  for (const Shape& shape : shapes()) {
    for (const mp_bitcnt_t bits : {900UL, 4099UL, 20000UL})
      values.push_back(shape.make(*this, bits));
  }
  for (const mpz_class& n : values) {
    const mpz_class expected = gmp_root(n);
    for (const unsigned threads : {1u, 2u, 4u, 7u}) {
      integer::set_thread_count(threads);
      mpz_class r;
      integer::sqrt(r.get_mpz_t(), n.get_mpz_t());
      EXPECT_EQ(r, expected) << mpz_sizeinbase(n.get_mpz_t(), 2) << " bits, " << threads
                             << " threads";
    }
  }
}

}  // namespace
}  // namespace kelvo
