// Times one huge operation of integer/parallel.h against GMP's own, for
// choosing the thresholds: huge_probe OP LIMBS [THREADS...], OP one of mul,
// sqr, div, sqrt, text, entry. Prints one line per thread count: seconds
// of GMP's function, of the parallel path, and whether both agree.
#include <gmp.h>
#include <gmpxx.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "integer/parallel.h"

namespace {

// The best of three runs: the machine is shared, and a stall only adds.
double seconds_of(void (*f)(void*), void* arg) {
  // Larger than any real timing, so the first run always replaces it.
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f(arg);
    const double t =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (t < best) best = t;
  }
  return best;
}

// Operands and result of one operation, handed to run through the void pointer that seconds_of
// passes on. The role of text depends on op: "text" writes its result there, while "entry" reads
// its input digits from it.
struct Work {
  std::string op;
  mpz_class a, b, out;
  std::string text;
  bool fast = false;
};

void run(void* p) {
  Work& w = *static_cast<Work*>(p);
  if (w.op == "mul") {
    if (w.fast) {
      kelvo::integer::multiply(w.out.get_mpz_t(), w.a.get_mpz_t(), w.b.get_mpz_t());
    } else {
      mpz_mul(w.out.get_mpz_t(), w.a.get_mpz_t(), w.b.get_mpz_t());
    }
  } else if (w.op == "sqr") {
    if (w.fast) {
      kelvo::integer::multiply(w.out.get_mpz_t(), w.a.get_mpz_t(), w.a.get_mpz_t());
    } else {
      mpz_mul(w.out.get_mpz_t(), w.a.get_mpz_t(), w.a.get_mpz_t());
    }
  } else if (w.op == "div") {
    if (w.fast) {
      // The null remainder asks for the quotient alone, to match mpz_tdiv_q below.
      kelvo::integer::tdiv_qr(w.out.get_mpz_t(), nullptr, w.a.get_mpz_t(), w.b.get_mpz_t());
    } else {
      mpz_tdiv_q(w.out.get_mpz_t(), w.a.get_mpz_t(), w.b.get_mpz_t());
    }
  } else if (w.op == "sqrt") {
    if (w.fast) {
      kelvo::integer::sqrt(w.out.get_mpz_t(), w.a.get_mpz_t());
    } else {
      mpz_sqrt(w.out.get_mpz_t(), w.a.get_mpz_t());
    }
  } else if (w.op == "text") {
    if (w.fast) {
      w.text = kelvo::integer::get_str(w.a.get_mpz_t(), 10, 0);
    } else {
      w.text = w.a.get_str(10);
    }
  } else if (w.op == "entry") {
    if (w.fast) {
      kelvo::integer::set_str(w.out.get_mpz_t(), w.text.c_str(), w.text.size(), 10);
    } else {
      mpz_set_str(w.out.get_mpz_t(), w.text.c_str(), 10);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: huge_probe OP LIMBS [THREADS...]\n");
    return 2;
  }
  Work w;
  w.op = argv[1];
  const long limbs = std::atol(argv[2]);
  gmp_randclass random(gmp_randinit_default);
  // A fixed seed gives the same operands on every start, so timings taken with different
  // thresholds compare like with like.
  random.seed(12345);
  const auto bits = static_cast<mp_bitcnt_t>(limbs) * GMP_NUMB_BITS;
  // Division and square root get an operand twice as long, so the result has about LIMBS limbs:
  // with 64-bit limbs, 1000 limbs make a 128000-bit dividend over a 64000-bit divisor.
  w.a = random.get_z_bits(w.op == "div" || w.op == "sqrt" ? 2 * bits : bits);
  w.b = random.get_z_bits(bits);
  // Keeps the divisor from being zero, which the random bits alone could be.
  w.b += 1;
  // Made here so that the conversion to decimal stays outside the timed part.
  if (w.op == "entry") w.text = w.a.get_str(10);
  std::vector<unsigned> threads;
  for (int i = 3; i < argc; ++i) threads.push_back(static_cast<unsigned>(std::atoi(argv[i])));
  if (threads.empty()) threads.push_back(kelvo::integer::thread_count());
  // PROBE_FROM sets every threshold but the leaf's; PROBE_MUL, PROBE_DIV,
  // PROBE_ROOT, PROBE_TEXT and PROBE_LEAF each one.
  kelvo::integer::Thresholds t = kelvo::integer::default_thresholds();
  auto knob = [](const char* name, std::size_t& field) {
    if (const char* v = std::getenv(name)) field = static_cast<std::size_t>(std::atol(v));
  };
  if (const char* low = std::getenv("PROBE_FROM")) {
    const auto v = static_cast<std::size_t>(std::atol(low));
    // Filled by position, so this relies on leaf_limbs being the last of the six fields. The
    // single knobs come afterwards and override it: PROBE_FROM=1000 with PROBE_DIV=5000 leaves
    // only divide_limbs at 5000.
    t = {v, v, v, v, v, t.leaf_limbs};
  }
  knob("PROBE_MUL", t.multiply_limbs);
  knob("PROBE_DIV", t.divide_limbs);
  knob("PROBE_QUOTIENT", t.quotient_limbs);
  knob("PROBE_ROOT", t.root_limbs);
  knob("PROBE_TEXT", t.text_limbs);
  knob("PROBE_LEAF", t.leaf_limbs);
  kelvo::integer::set_thresholds(t);
  w.fast = false;
  const double gmp = seconds_of(run, &w);
  // GMP is timed once for all thread counts; its results are copied because the parallel runs
  // overwrite out and text.
  const mpz_class expected = w.out;
  const std::string expected_text = w.text;
  for (const unsigned n : threads) {
    kelvo::integer::set_thread_count(n);
    w.fast = true;
    // Clears GMP's or the previous count's result, so a leftover cannot pass for a match.
    w.out = 0;
    const double fast = seconds_of(run, &w);
    const bool same = w.op == "text" ? w.text == expected_text : w.out == expected;
    // The ratio is GMP's time over the parallel one: 2 s against 0.5 s prints 4.00x, and below 1
    // the parallel path is slower.
    std::printf("%s %ld limbs, %u threads: GMP %.4f s, parallel %.4f s (%.2fx)%s\n", w.op.c_str(),
                limbs, n, gmp, fast, gmp / fast, same ? "" : "  DIFFERENT");
  }
  return 0;
}
