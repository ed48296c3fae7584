// The floor of the benchmark suite (bench/run_bench.py): each workload's
// mathematical work done directly with GMP, with no interpreter around it,
// printing exactly the bytes kelvo prints for the same workload.
//   kelvo_floor WORKLOAD [ARG...]   (standard input where the workload reads it)
#include <gmp.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Z {
  mpz_t v;
  Z() { mpz_init(v); }
  ~Z() { mpz_clear(v); }
  Z(const Z&) = delete;
  Z& operator=(const Z&) = delete;
};

void write_all(const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(1, s.data() + done, s.size() - done);
    if (n <= 0) std::exit(3);
    done += static_cast<std::size_t>(n);
  }
}

std::string digits(const mpz_t v, int base) {
  std::string t(mpz_sizeinbase(v, base < 0 ? -base : base) + 2, '\0');
  mpz_get_str(t.data(), base, v);
  t.resize(std::strlen(t.c_str()));
  return t;
}

// A non-negative value at `shift` decimal fraction digits, as kelvo writes it
// in base ten (no zero before the point).
std::string fixed_text(const mpz_t v, unsigned long shift) {
  std::string d = digits(v, 10);
  if (shift == 0) return d;
  if (d.size() <= shift) return "." + std::string(shift - d.size(), '0') + d;
  return d.substr(0, d.size() - shift) + "." + d.substr(d.size() - shift);
}

std::string read_stdin() {
  std::string all;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(0, buf, sizeof buf);
    if (n <= 0) break;
    all.append(buf, static_cast<std::size_t>(n));
  }
  return all;
}

// Leading decimal digits of the input, as text.
std::string leading_digits(const std::string& in) {
  std::size_t n = 0;
  while (n < in.size() && in[n] >= '0' && in[n] <= '9') ++n;
  return in.substr(0, n);
}

unsigned long arg(int argc, char** argv, int i) {
  if (i >= argc) {
    std::fprintf(stderr, "missing argument\n");
    std::exit(2);
  }
  return std::strtoul(argv[i], nullptr, 10);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s WORKLOAD [ARG...]\n", argv[0]);
    return 2;
  }
  const std::string w = argv[1];
  Z a, b, c;
  if (w == "start") return 0;
  if (w == "pow2") {  // pow2 EXPONENT
    mpz_ui_pow_ui(a.v, 2, arg(argc, argv, 2));
    write_all(digits(a.v, 10) + "\n");
  } else if (w == "pow3hex") {  // pow3hex EXPONENT
    mpz_ui_pow_ui(a.v, 3, arg(argc, argv, 2));
    write_all(digits(a.v, -16) + "\n");
  } else if (w == "sqrt2") {  // sqrt2 SCALE
    const unsigned long k = arg(argc, argv, 2);
    mpz_ui_pow_ui(a.v, 10, 2 * k);
    mpz_mul_ui(a.v, a.v, 2);
    mpz_sqrt(b.v, a.v);
    write_all(fixed_text(b.v, k) + "\n");
  } else if (w == "isqrt") {  // digits on standard input
    const std::string d = leading_digits(read_stdin());
    mpz_set_str(a.v, d.c_str(), 10);
    mpz_sqrt(b.v, a.v);
    write_all(digits(b.v, 10) + "\n");
  } else if (w == "loop") {  // loop COUNT: big-integer additions and comparisons
    // The fastest straightforward loop: one integer, the step and the bound
    // as machine words.
    const unsigned long count = arg(argc, argv, 2);
    mpz_set_ui(a.v, 0);
    do {
      mpz_add_ui(a.v, a.v, 1);
    } while (mpz_cmp_ui(a.v, count) < 0);
    write_all(digits(a.v, 10) + "\n");
  } else if (w == "fact") {  // fact N: the products one by one, as the loop does them
    const unsigned long n = arg(argc, argv, 2);
    mpz_set_ui(a.v, 1);
    for (unsigned long i = 2; i <= n; ++i) mpz_mul_ui(a.v, a.v, i);
    write_all(digits(a.v, 10) + "\n");
  } else if (w == "div7") {  // div7 SCALE
    const unsigned long k = arg(argc, argv, 2);
    mpz_ui_pow_ui(a.v, 10, k);
    mpz_tdiv_q_ui(a.v, a.v, 7);
    write_all(fixed_text(a.v, k) + "\n");
  } else if (w == "esum") {  // esum SCALE: sum of 1/n!, each term cut at SCALE digits
    const unsigned long k = arg(argc, argv, 2);
    mpz_ui_pow_ui(b.v, 10, k);  // the term
    mpz_set(a.v, b.v);          // the sum
    for (unsigned long n = 1; mpz_sgn(b.v) != 0; ++n) {
      mpz_tdiv_q_ui(b.v, b.v, n);
      mpz_add(a.v, a.v, b.v);
    }
    write_all(fixed_text(a.v, k) + "\n");
  } else if (w == "hexfrac") {  // hexfrac SCALE: 1/7 at SCALE digits, in base 16
    const unsigned long k = arg(argc, argv, 2);
    mpz_ui_pow_ui(c.v, 10, k);   // U
    mpz_tdiv_q_ui(a.v, c.v, 7);  // F
    // The fraction digits: the least j with 16^j >= 10^k, then F 16^j / U.
    unsigned long j = (k * 3321928UL) / 4000000UL;  // about k log2(10) / 4
    if (j == 0) j = 1;
    mpz_ui_pow_ui(b.v, 16, j);
    while (mpz_cmp(b.v, c.v) < 0) {
      mpz_mul_ui(b.v, b.v, 16);
      ++j;
    }
    while (j > 1) {
      Z smaller;
      mpz_divexact_ui(smaller.v, b.v, 16);
      if (mpz_cmp(smaller.v, c.v) < 0) break;
      mpz_swap(smaller.v, b.v);
      --j;
    }
    mpz_mul(a.v, a.v, b.v);
    mpz_tdiv_q(a.v, a.v, c.v);
    const std::string d = mpz_sgn(a.v) == 0 ? std::string() : digits(a.v, -16);
    write_all("." + std::string(j - d.size(), '0') + d + "\n");
  } else if (w == "echo") {  // digits on standard input
    const std::string d = leading_digits(read_stdin());
    mpz_set_str(a.v, d.c_str(), 10);
    write_all(digits(a.v, 10) + "\n");
  } else if (w == "double") {  // digits on standard input, doubled
    const std::string d = leading_digits(read_stdin());
    mpz_set_str(a.v, d.c_str(), 10);
    mpz_mul_2exp(a.v, a.v, 1);
    write_all(digits(a.v, 10) + "\n");
  } else if (w == "square3") {  // square3 EXPONENT: (3^e)^2, printed mod 2
    // The remainder as `%` makes it: with its quotient.
    mpz_ui_pow_ui(a.v, 3, arg(argc, argv, 2));
    mpz_mul(b.v, a.v, a.v);
    mpz_set_ui(c.v, 2);
    mpz_tdiv_qr(a.v, b.v, b.v, c.v);
    write_all(digits(b.v, 10) + "\n");
  } else if (w == "modpow") {  // modpow COUNT, then base, exponent, modulus on standard input
    const unsigned long count = arg(argc, argv, 2);
    const std::string in = read_stdin();
    Z e, m;
    const char* p = in.c_str();
    auto next = [&](mpz_t out) {
      while (*p == ' ' || *p == '\n') ++p;
      const char* q = p;
      while (*q >= '0' && *q <= '9') ++q;
      mpz_set_str(out, std::string(p, q).c_str(), 10);
      p = q;
    };
    next(a.v);
    next(e.v);
    next(m.v);
    for (unsigned long i = 0; i < count; ++i) mpz_powm(a.v, a.v, e.v, m.v);
    write_all(digits(a.v, 10) + "\n");
  } else if (w == "colsum") {  // lines of amounts with two fraction digits
    // Read in blocks, parse each amount to a machine integer of hundredths
    // and add it to a GMP sum.
    char buf[1 << 16];
    unsigned long cur = 0;
    bool in_number = false;
    mpz_set_ui(a.v, 0);
    for (;;) {
      const ssize_t n = ::read(0, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) {
        const char ch = buf[i];
        if (ch >= '0' && ch <= '9') {
          cur = cur * 10 + static_cast<unsigned long>(ch - '0');
          in_number = true;
        } else if (ch == '.') {
          continue;
        } else if (in_number) {
          mpz_add_ui(a.v, a.v, cur);
          cur = 0;
          in_number = false;
        }
      }
    }
    if (in_number) mpz_add_ui(a.v, a.v, cur);
    write_all(fixed_text(a.v, 2) + "\n");
  } else {
    std::fprintf(stderr, "unknown workload %s\n", w.c_str());
    return 2;
  }
  return 0;
}
