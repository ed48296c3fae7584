// libFuzzer target: the number operations on operands typed in a random base,
// at a random scale, checked by algebraic facts and against the literal
// algorithms of tests/oracle.
//
// Facts: a = q * b + r exactly, |r| < |b|, r has the sign of a (or is zero),
// and q and r are what divide and remainder give alone; the square root x at
// shift s of n satisfies (X - 1)^2 <= N < (X + 1)^2 in units of 10^-s, and
// X^2 > N only when N = X^2 - 1; the base-ten text of a number typed back in
// base ten is the same number with the same shift; an integer's text in a
// base up to 16 typed back in that base is the same integer. No size check
// refuses operands this small.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "number/arithmetic.h"
#include "number/entry.h"
#include "number/format.h"
#include "number/limits.h"
#include "number/number.h"
#include "oracle/literal.h"

namespace kelvo::fuzz {
namespace {

void fail(const char* what, const Number& a, const Number& b, std::uint32_t k) {
  std::fprintf(stderr, "fact broken: %s\n  a = %s (shift %u)\n  b = %s (shift %u)\n  k = %u\n",
               what, a.unscaled().get_str().c_str(), a.shift(), b.unscaled().get_str().c_str(),
               b.shift(), k);
  std::abort();
}

#define CHECK_FACT(cond, what)        \
  do {                                \
    if (!(cond)) fail(what, a, b, k); \
  } while (0)

oracle::Dec dec(const Number& n) { return oracle::Dec{n.unscaled(), n.shift()}; }
bool same(const Number& n, const oracle::Dec& d) { return n.unscaled() == d.u && n.shift() == d.s; }
bool same(const Number& x, const Number& y) {
  return x.unscaled() == y.unscaled() && x.shift() == y.shift();
}

unsigned digit_of(char c) {
  return c <= '9' ? static_cast<unsigned>(c - '0') : static_cast<unsigned>(c - 'A' + 10);
}

// Types `text` ('-' for the sign, digits 0-9 A-F, points) as the scanner does.
Number type(const std::string& text, std::uint32_t base) {
  NumberEntry e;
  for (const char c : text) {
    if (c == '-') {
      e.set_negative();
    } else if (c == '.') {
      e.add_point();
    } else {
      e.add_digit(digit_of(c));
    }
  }
  const auto n = e.finish(base);
  return n ? *n : Number();
}

struct Typed {
  std::string text;  // digits and at most one point, no sign
  bool negative = false;
  std::uint32_t base = 10;
};

Typed typed_operand(FuzzedDataProvider& in, std::size_t max_digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  Typed t;
  t.base = in.ConsumeIntegralInRange<std::uint32_t>(2, 16);
  t.negative = in.ConsumeBool();
  // Digits of the base, mostly; any of the sixteen now and then (they are
  // taken at face value).
  const unsigned limit = in.ConsumeIntegralInRange<unsigned>(0, 7) == 0 ? 16 : t.base;
  const std::size_t n = in.ConsumeIntegralInRange<std::size_t>(1, max_digits);
  const std::size_t point = in.ConsumeIntegralInRange<std::size_t>(0, n + 8);
  for (std::size_t i = 0; i < n; ++i) {
    if (i == point) t.text += '.';
    t.text += kDigits[in.ConsumeIntegralInRange<unsigned>(0, limit - 1)];
  }
  return t;
}

Number enter(const Typed& t) { return type((t.negative ? "-" : "") + t.text, t.base); }

void check_entry_and_text(const Typed& t, const Number& a, std::uint32_t out_base) {
  const Number b;  // for the failure report
  const std::uint32_t k = out_base;
  CHECK_FACT(same(a, oracle::enter(t.text, t.base, t.negative)), "entry against the literal");
  const std::string text = to_text(a, out_base);
  CHECK_FACT(text == oracle::to_text(dec(a), out_base), "text against the literal");
  CHECK_FACT(text.size() <= text_length_bound(a, out_base), "text length bound");
  CHECK_FACT(!limits::check_text(a, out_base), "a small text refused");
  const std::string ten = to_text(a, 10);
  CHECK_FACT(same(type(ten, 10), a), "base-ten text typed back");
  if (a.shift() == 0 && out_base <= 16) {
    CHECK_FACT(same(type(text, out_base), a), "integer text typed back in its base");
  }
}

void check_division(const Number& a, const Number& b, std::uint32_t k) {
  if (b.is_zero()) return;
  CHECK_FACT(!limits::check_divide(a, b, k), "a small division refused");
  const auto [q, r] = divide_with_remainder(a, b, k);
  CHECK_FACT(same(q, divide(a, b, k)), "quotient of ~ against /");
  CHECK_FACT(same(r, remainder(a, b, k)), "remainder of ~ against %");
  CHECK_FACT(q.shift() == k, "quotient shift");
  CHECK_FACT(r.shift() == std::max(a.shift(), b.shift()) + k, "remainder shift");
  CHECK_FACT(Number::equals(Number::add(Number::multiply(q, b), r), a), "a = q * b + r");
  CHECK_FACT(Number::compare(Number(abs(r.unscaled()), r.shift()),
                             Number(abs(b.unscaled()), b.shift())) < 0,
             "|r| < |b|");
  CHECK_FACT(r.is_zero() || r.sign() == a.sign(), "remainder takes the dividend's sign");
  const auto [oq, orr] = oracle::divide_with_remainder(dec(a), dec(b), k);
  CHECK_FACT(same(q, oq) && same(r, orr), "division against the literal");
}

void check_square_root(const Number& a, const Number& b, std::uint32_t k) {
  const Number n(abs(a.unscaled()), a.shift());
  CHECK_FACT(!limits::check_square_root(n, k), "a small square root refused");
  const Number x = square_root(n, k);
  if (n.is_zero()) {
    CHECK_FACT(same(x, n), "zero's root is itself");
    return;
  }
  const std::uint32_t s = std::max(n.shift(), k);
  CHECK_FACT(x.shift() == s, "root shift");
  const mpz_class& X = x.unscaled();
  const mpz_class N = n.rescale(2 * s).unscaled();
  CHECK_FACT((X - 1) * (X - 1) <= N && N < (X + 1) * (X + 1), "root bounds");
  CHECK_FACT(X * X <= N || N == X * X - 1, "root above the truncated root only at r(r + 2)");
  if (mpz_sizeinbase(N.get_mpz_t(), 10) < 120) {
    CHECK_FACT(same(x, oracle::square_root(dec(n), k)), "root against the literal");
  }
}

void check_ring(const Number& a, const Number& b, std::uint32_t k) {
  CHECK_FACT(!limits::check_add(a, b) && !limits::check_multiply(a, b), "a small sum refused");
  const Number sum = Number::add(a, b);
  CHECK_FACT(same(sum, oracle::add(dec(a), dec(b))), "sum against the literal");
  CHECK_FACT(Number::equals(Number::subtract(sum, b), a), "(a + b) - b = a");
  CHECK_FACT(same(Number::multiply(a, b), oracle::multiply(dec(a), dec(b))),
             "product against the literal");
  const int c = Number::compare(a, b);
  CHECK_FACT(c == -Number::compare(b, a), "compare is antisymmetric");
  CHECK_FACT(c == sgn(Number::subtract(a, b).unscaled()), "compare agrees with a - b");
  if (c == 0) CHECK_FACT(a.hash() == b.hash(), "equal values hash alike");
  const Number wider = a.rescale(a.shift() + k);
  CHECK_FACT(Number::equals(wider, a) && a.hash() == wider.hash(), "widening keeps the value");
  CHECK_FACT(same(a.rescale(k), oracle::rescale(dec(a), k)), "rescale against the literal");
}

void check_powers(const Number& a, const Number& b, std::uint32_t k, FuzzedDataProvider& in) {
  // Exponents from -40 to 40, sometimes with fraction digits.
  const int e = in.ConsumeIntegralInRange<int>(-40, 40);
  const std::uint32_t e_shift = in.ConsumeIntegralInRange<std::uint32_t>(0, 2);
  const Number y = Number(mpz_class(e) * (e_shift == 0 ? 1 : (e_shift == 1 ? 10 : 100)) +
                              (e_shift == 0 ? 0 : in.ConsumeIntegralInRange<int>(0, 9)),
                          e_shift);
  const bool divides_by_zero = a.is_zero() && y.is_negative() && !y.rescale(0).is_zero();
  if (!divides_by_zero && mpz_sizeinbase(a.unscaled().get_mpz_t(), 2) * 40 < 20000) {
    CHECK_FACT(!limits::check_power(a, y, k), "a small power refused");
    CHECK_FACT(same(power(a, y, k), oracle::power(dec(a), dec(y), k)), "power against the literal");
  }
  if (!b.is_zero() && !y.is_negative()) {
    CHECK_FACT(!limits::check_modular_power(a, y, b), "a small modular power refused");
    CHECK_FACT(same(modular_power(a, y, b), oracle::modular_power(dec(a), dec(y), dec(b))),
               "modular power against the literal");
  }
}

}  // namespace
}  // namespace kelvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvo;
  using namespace kelvo::fuzz;
  FuzzedDataProvider in(data, size);
  // Mostly short operands (the literal algorithms are slow), now and then
  // long ones for the divide-and-conquer paths.
  const std::size_t max_digits = in.ConsumeIntegralInRange<unsigned>(0, 15) == 0 ? 400 : 40;
  const Typed ta = typed_operand(in, max_digits);
  const Typed tb = typed_operand(in, max_digits);
  const std::uint32_t k = in.ConsumeIntegralInRange<std::uint32_t>(0, 60);
  const std::uint32_t out_base = in.ConsumeIntegralInRange<std::uint32_t>(2, 36);
  const Number a = enter(ta);
  const Number b = enter(tb);
  check_entry_and_text(ta, a, out_base);
  check_entry_and_text(tb, b, out_base);
  check_ring(a, b, k);
  check_division(a, b, k);
  check_division(b, a, k);
  check_square_root(a, b, k);
  check_powers(a, b, k, in);
  return 0;
}
