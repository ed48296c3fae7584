// Times the stack view's text for tops of every kind and size: the view is
// drawn before each typed line, so it must take well under a millisecond
// whatever the top holds. A probe to run by hand (bench/README.md), never a
// test.
#include <chrono>
#include <clocale>
#include <cstdio>
#include <string>

#include "main/stack_view.h"
#include "state/state.h"

namespace {

using kelvo::Number;
using kelvo::State;
using kelvo::Value;

double microseconds_per_view(const State& state) {
  constexpr int kRounds = 200;
  std::string view;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) view = kelvo::stack_view_text(state, 40);
  const auto end = std::chrono::steady_clock::now();
  std::printf("  %s\n", view.c_str());
  return std::chrono::duration<double, std::micro>(end - start).count() / kRounds;
}

mpz_class power(unsigned long base, unsigned long exponent) {
  mpz_class p;
  mpz_ui_pow_ui(p.get_mpz_t(), base, exponent);
  return p;
}

}  // namespace

int main() {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  kelvo::StringSink sink;
  kelvo::OutputWriter out(sink);
  struct Top {
    const char* name;
    Value value;
  };
  const Top tops[] = {
      {"a small number", Value(Number::from_u32(42))},
      {"2^(2^31 - 64), binary, 646 million digits", Value(Number(power(2, (1ul << 31) - 64), 0))},
      {"10^100000 - 1, binary, next to a power of ten", Value(Number(power(10, 100000) - 1, 0))},
      {"10^100000000, binary, next to a power of ten", Value(Number(power(10, 100000000), 0))},
      {"a 254-digit number, converted whole", Value(Number(power(7, 300), 0))},
      {"a string of 256 MiB", Value::string(std::string(std::size_t{256} << 20, 'x'))},
  };
  double worst = 0;
  for (const Top& top : tops) {
    State state("kelvo", out);
    state.push(top.value);
    std::printf("%s\n", top.name);
    const double us = microseconds_per_view(state);
    std::printf("  %.2f us per view\n", us);
    if (us > worst) worst = us;
  }
  std::printf("worst: %.2f us\n", worst);
  return 0;
}
