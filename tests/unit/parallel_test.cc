// The parallel paths of integer/parallel.h against GMP's single-thread
// functions, on random operands on both sides of each threshold. The
// thresholds are lowered for the run, so that numbers of a few hundred
// limbs go through every level of each recursion (reciprocals and inverse
// roots refined by Newton's steps, conversions cut at several powers) and
// the suite stays quick, under ThreadSanitizer too.
#include "integer/parallel.h"

#include <gmpxx.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kelvo/kelvo.h"

namespace kelvo {
namespace {

using integer::Thresholds;

// Low enough that a 600-limb value makes a ladder of several powers and a
// root several levels of recursion; the leaf is a few limbs.
constexpr Thresholds kLow{
    /*multiply_limbs=*/12, /*divide_limbs=*/10, /*quotient_limbs=*/10,
    /*root_limbs=*/6,      /*text_limbs=*/16,   /*leaf_limbs=*/5};

class ParallelPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    integer::set_thresholds(kLow);
    integer::set_thread_count(4);
    random_.seed(20261225);
    missed_before_ = integer::estimates_missed();
  }
  void TearDown() override {
    EXPECT_EQ(integer::estimates_missed(), missed_before_) << "every estimate within its bound";
    integer::set_thresholds(integer::default_thresholds());
    integer::set_thread_count(0);
  }

  // Random bits, and now and then the awkward shapes: long runs of ones,
  // a single high bit, a power of two less one.
  mpz_class value(mp_bitcnt_t bits) {
    mpz_class v;
    switch (static_cast<unsigned>(mpz_class(random_.get_z_bits(3)).get_ui())) {
    case 0: mpz_setbit(v.get_mpz_t(), bits - 1); break;
    case 1:
      mpz_setbit(v.get_mpz_t(), bits);
      v -= 1;
      break;
    case 2:
      v = random_.get_z_bits(bits);
      mpz_setbit(v.get_mpz_t(), bits - 1);
      v |= (mpz_class(1) << (bits / 2)) - 1;
      break;
    default:
      v = random_.get_z_bits(bits);
      mpz_setbit(v.get_mpz_t(), bits - 1);
      break;
    }
    return v;
  }
  mpz_class signed_value(mp_bitcnt_t bits) {
    mpz_class v = value(bits);
    if (random_.get_z_bits(1) == 1) v = -v;
    return v;
  }

  // Limb counts from below the lowest threshold to many times it.
  static std::vector<mp_bitcnt_t> sizes() {
    std::vector<mp_bitcnt_t> s;
    for (const unsigned limbs :
         {1u, 5u, 9u, 10u, 11u, 12u, 13u, 16u, 17u, 31u, 64u, 100u, 257u, 600u}) {
      s.push_back(mp_bitcnt_t{limbs} * GMP_NUMB_BITS);
      s.push_back(mp_bitcnt_t{limbs} * GMP_NUMB_BITS - 7);
    }
    return s;
  }

  gmp_randclass random_{gmp_randinit_default};
  std::uint64_t missed_before_ = 0;
};

TEST_F(ParallelPaths, ProductsAreGmpProducts) {
  for (const mp_bitcnt_t a_bits : sizes()) {
    for (const mp_bitcnt_t b_bits : {a_bits, a_bits / 2 + 1, a_bits + 3000}) {
      const mpz_class a = signed_value(a_bits);
      const mpz_class b = signed_value(b_bits);
      const mpz_class expected = a * b;
      mpz_class r;
      integer::multiply(r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
      EXPECT_EQ(r, expected) << a_bits << " x " << b_bits << " bits";
      // The product may replace a factor, and a square has one operand.
      mpz_class in_place = a;
      integer::multiply(in_place.get_mpz_t(), in_place.get_mpz_t(), b.get_mpz_t());
      EXPECT_EQ(in_place, expected) << a_bits << " x " << b_bits << " bits, in place";
      mpz_class square = b;
      integer::multiply(square.get_mpz_t(), square.get_mpz_t(), square.get_mpz_t());
      EXPECT_EQ(square, b * b) << b_bits << " bits squared";
      // Two integers of one value (as `d*` gives) square as well.
      mpz_class copy;
      mpz_set(copy.get_mpz_t(), b.get_mpz_t());
      mpz_class copies;
      integer::multiply(copies.get_mpz_t(), b.get_mpz_t(), copy.get_mpz_t());
      EXPECT_EQ(copies, b * b) << b_bits << " bits, two copies";
    }
  }
}

TEST_F(ParallelPaths, QuotientsAndRemaindersTruncateLikeGmp) {
  for (const mp_bitcnt_t d_bits : sizes()) {
    for (const mp_bitcnt_t q_bits : {mp_bitcnt_t{3}, d_bits / 3 + 1, d_bits, 2 * d_bits + 65}) {
      const mpz_class d = signed_value(d_bits);
      mpz_class a = signed_value(d_bits + q_bits);
      // Every few cases a dividend at a multiple of d, or one short of the
      // next: where an estimated quotient is most easily one off.
      switch (static_cast<unsigned>(mpz_class(random_.get_z_bits(2)).get_ui())) {
      case 0: a = value(q_bits) * d; break;
      case 1: a = value(q_bits) * d + d - (sgn(d) > 0 ? 1 : -1); break;
      default: break;
      }
      mpz_class q, r, q_only, eq, er;
      mpz_tdiv_qr(eq.get_mpz_t(), er.get_mpz_t(), a.get_mpz_t(), d.get_mpz_t());
      integer::tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), a.get_mpz_t(), d.get_mpz_t());
      integer::tdiv_qr(q_only.get_mpz_t(), nullptr, a.get_mpz_t(), d.get_mpz_t());
      EXPECT_EQ(q, eq) << d_bits << " bit divisor, " << q_bits << " bit quotient";
      EXPECT_EQ(r, er) << d_bits << " bit divisor, " << q_bits << " bit quotient";
      EXPECT_EQ(q_only, eq) << d_bits << " bit divisor, quotient alone";
    }
  }
}

TEST_F(ParallelPaths, RootsAreGmpRoots) {
  for (const mp_bitcnt_t bits : sizes()) {
    for (const mp_bitcnt_t n_bits : {2 * bits, 2 * bits + 1, 2 * bits + 63}) {
      const mpz_class x = value(n_bits / 2);
      // A random value, a square, one below a square and r(r + 2), where
      // an approximation is most easily one off.
      const mpz_class cases[] = {value(n_bits), x * x, x * x - 1, x * (x + 2), x * x + 2 * x + 1};
      for (const mpz_class& n : cases) {
        mpz_class expected, r;
        mpz_sqrt(expected.get_mpz_t(), n.get_mpz_t());
        integer::sqrt(r.get_mpz_t(), n.get_mpz_t());
        EXPECT_EQ(r, expected) << mpz_sizeinbase(n.get_mpz_t(), 2) << " bits";
      }
    }
  }
}

TEST_F(ParallelPaths, PowersAreGmpPowers) {
  const struct {
    long base;
    unsigned long exponent;
  } cases[] = {{3, 5000},   {-3, 5001},     {10, 4099},     {2, 70000},  {-2, 70001},
               {12, 3000},  {7, 63},        {7, 64},        {1, 100000}, {-1, 100001},
               {0, 100000}, {999999, 2000}, {-1000003, 777}};
  for (const auto& c : cases) {
    mpz_class expected, r;
    const mpz_class x = c.base;
    mpz_pow_ui(expected.get_mpz_t(), x.get_mpz_t(), c.exponent);
    integer::pow_ui(r.get_mpz_t(), x.get_mpz_t(), c.exponent);
    EXPECT_EQ(r, expected) << c.base << "^" << c.exponent;
  }
  const mpz_class big = signed_value(mp_bitcnt_t{20} * GMP_NUMB_BITS);
  mpz_class expected, r;
  mpz_pow_ui(expected.get_mpz_t(), big.get_mpz_t(), 67);
  integer::pow_ui(r.get_mpz_t(), big.get_mpz_t(), 67);
  EXPECT_EQ(r, expected) << "a 20-limb value to the 67th";
}

std::string gmp_text(const mpz_class& v, int base) {
  std::string text(mpz_sizeinbase(v.get_mpz_t(), base) + 2, '\0');
  mpz_get_str(text.data(), -base, v.get_mpz_t());
  text.resize(std::char_traits<char>::length(text.data()));
  return text;
}

TEST_F(ParallelPaths, TextInEveryBaseIsGmpText) {
  // Odd bases, bases with a power of two in them (cut at the odd part and
  // a shift) and powers of two (GMP's linear pass).
  for (const int base : {10, 3, 7, 12, 36, 2, 16}) {
    std::vector<mpz_class> values;
    for (const mp_bitcnt_t bits : sizes()) values.push_back(signed_value(bits));
    // Values whose digits end in long runs of zeros, or are all the top
    // digit: the pieces of a cut are then zero or one below a power.
    for (const unsigned long digits : {300ul, 2000ul, 4097ul}) {
      mpz_class p;
      mpz_ui_pow_ui(p.get_mpz_t(), static_cast<unsigned long>(base), digits);
      values.push_back(p);
      values.push_back(p - 1);
      values.push_back(-(p + 1));
      values.push_back(p * value(900));
    }
    for (const mpz_class& v : values) {
      const std::string text = integer::get_str(v.get_mpz_t(), base, 1);
      EXPECT_EQ(text, gmp_text(v, base))
          << "base " << base << ", " << mpz_sizeinbase(v.get_mpz_t(), 2) << " bits";
      EXPECT_GE(text.capacity(), text.size() + 1) << "room for a line feed";
    }
  }
}

TEST_F(ParallelPaths, DigitsReadBackAsGmpReadsThem) {
  for (const int base : {10, 3, 12, 36, 2, 16}) {
    for (const mp_bitcnt_t bits : sizes()) {
      const std::string core = gmp_text(value(bits), base);
      // Leading zeros, and a long run of zeros where a cut may fall.
      std::string digits = "000";
      digits += core;
      digits.append(static_cast<std::size_t>(bits % 700), '0');
      digits += core;
      mpz_class expected, r;
      mpz_set_str(expected.get_mpz_t(), digits.c_str(), base);
      integer::set_str(r.get_mpz_t(), digits.c_str(), digits.size(), base);
      EXPECT_EQ(r, expected) << "base " << base << ", " << digits.size() << " digits";
    }
  }
}

// A program that makes every kind of huge value, printed in several bases.
std::string huge_program() {
  std::string typed(5000, '0');
  for (std::size_t i = 0; i < typed.size(); ++i) {
    typed[i] = static_cast<char>('1' + (i * 7919) % 9);
  }
  return "3 9000^ d* sa la p " + typed + " d 7* p la r / p la " + typed +
         "% p 2 20000^ 3000k v p 1500k 2v p 16o la p 7o 3 4000^ p A o " + "16i 1ABCDEF" +
         std::string(3000, 'F') + " A i p 5000k 1 3 700^ / p 0k";
}

std::string run(const std::string& program, unsigned threads) {
  set_thread_count(threads);
  Embedded calc;
  calc.feed(program);
  return calc.take_output();
}

TEST_F(ParallelPaths, OneThreadAndManyPrintTheSameBytes) {
  const std::string program = huge_program();
  const std::string single = run(program, 1);
  ASSERT_GT(single.size(), 20000u);
  EXPECT_EQ(single.find("kelvo:"), std::string::npos) << "no error in the program";
  for (const unsigned threads : {2u, 4u, 7u}) {
    EXPECT_EQ(run(program, threads), single) << threads << " threads";
  }
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KELVO_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KELVO_SANITIZED 1
#endif

#ifndef KELVO_SANITIZED
// Bytes of address space the process holds now.
std::uint64_t address_space() {
  unsigned long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return std::uint64_t{pages} * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}
#endif

TEST(ParallelMemory, WithoutRoomForItsExtraMemoryAConversionIsGmpsOwn) {
#ifdef KELVO_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve address space of their own";
#else
  // In a child: its address space is capped a little above what GMP's own
  // conversion needs, below what the parallel path would add. The text
  // must still be GMP's, with no abort (and no thread: a pool copied from
  // the parent by fork has none behind it, so using it would hang, which
  // the alarm turns into a failure).
  const pid_t child = fork();
  if (child == 0) {
    alarm(60);
    integer::set_thread_count(4);
    integer::set_thresholds(kLow);
    mpz_class v;
    mpz_ui_pow_ui(v.get_mpz_t(), 7, 300000 * 64 * 10 / 28);  // about 300,000 limbs
    const std::string expected = v.get_str(10);
    const std::size_t limbs = mpz_size(v.get_mpz_t());
    // Twice the room GMP's conversion needs, far short of the parallel
    // path's with its threads' stacks and arenas.
    const std::uint64_t room = 2 * integer::extra_bytes(limbs);
    const rlimit cap{address_space() + room, address_space() + room};
    if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(3);
    const std::string text = integer::get_str(v.get_mpz_t(), 10, 1);
    _exit(text == expected ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

}  // namespace
}  // namespace kelvo
