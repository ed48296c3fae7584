/*
 * Computes decimals as exact GMP integers paired with a count of fraction digits; where digits are
 * lost, they are cut toward zero. rescale brings operands to a common shift, and
 * divide_with_remainder does the integer division on which roots, modular powers, typed fractions
 * and base-256 codes rest. The functions share no mutable state, so they can run in any order.
 * Divisors must not be zero: no check comes before GMP divides.
 */
#include "oracle/literal.h"

#include <algorithm>

namespace kelvo::oracle {

namespace {

bool is_zero(const Dec& n) { return sgn(n.u) == 0; }

Dec from(unsigned long v) { return Dec{mpz_class(v), 0}; }

Dec magnitude(const Dec& n) { return Dec{abs(n.u), n.s}; }

Dec divide(const Dec& a, const Dec& b, std::uint32_t k) {
  return divide_with_remainder(a, b, k).first;
}

Dec remainder(const Dec& a, const Dec& b, std::uint32_t k) {
  return divide_with_remainder(a, b, k).second;
}

bool equals(const Dec& a, const Dec& b) {
  const std::uint32_t t = std::max(a.s, b.s);
  return rescale(a, t).u == rescale(b, t).u;
}

}  // namespace

Dec rescale(const Dec& n, std::uint32_t t) {
  Dec r = n;
  while (r.s < t) {
    r.u *= 10;
    ++r.s;
  }
  while (r.s > t) {
    const bool negative = sgn(r.u) < 0;
    mpz_class m = abs(r.u) / 10;  // drop the remainder of the magnitude
    r.u = negative ? mpz_class(-m) : m;
    --r.s;
  }
  return r;
}

Dec add(const Dec& a, const Dec& b) {
  const std::uint32_t t = std::max(a.s, b.s);
  return Dec{rescale(a, t).u + rescale(b, t).u, t};
}

Dec multiply(const Dec& a, const Dec& b) { return Dec{a.u * b.u, a.s + b.s}; }

// Extending a by k extra digits makes the integer quotient carry shift k. For 1 / 0.3 at k = 1,
// 100 / 3 gives 33 and 1: quotient 3.3, remainder 0.01.
std::pair<Dec, Dec> divide_with_remainder(const Dec& a, const Dec& b, std::uint32_t k) {
  const std::uint32_t m = std::max(a.s, b.s);
  const mpz_class big_a = rescale(a, m + k).u;
  const mpz_class big_b = rescale(b, m).u;
  const mpz_class q = abs(big_a) / abs(big_b);
  const mpz_class r = abs(big_a) - q * abs(big_b);
  const bool q_negative = (sgn(a.u) < 0) != (sgn(b.u) < 0);
  Dec quotient{q_negative ? mpz_class(-q) : q, k};
  Dec rem{sgn(a.u) < 0 ? mpz_class(-r) : r, m + k};
  return {quotient, rem};
}

Dec power(const Dec& x_in, const Dec& y, std::uint32_t k) {
  if (is_zero(y)) return from(1);
  mpz_class e = abs(rescale(y, 0).u);
  if (sgn(e) == 0) return from(1);
  Dec x = x_in;
  // Ends only because e is not zero here. For e = 6, one squaring leaves e = 3 and acc = x^2, then
  // the next loop multiplies in x^4.
  while (mpz_even_p(e.get_mpz_t())) {
    x = multiply(x, x);
    e /= 2;
  }
  Dec acc = x;
  while (e > 1) {
    e /= 2;
    x = multiply(x, x);
    if (mpz_odd_p(e.get_mpz_t())) acc = multiply(acc, x);
  }
  if (sgn(y.u) > 0) return acc;
  return divide(from(1), acc, k);
}

Dec modular_power(const Dec& x, const Dec& y, const Dec& m) {
  // Must come before the zero exponent case, which would return 1 instead of 0.
  if (equals(m, from(1))) return from(0);
  Dec b = remainder(x, m, 0);
  Dec e = rescale(y, 0);
  Dec r = from(1);
  if (is_zero(e)) return r;
  const Dec two = from(2);
  do {
    if (equals(remainder(e, two, 0), from(1))) r = remainder(multiply(r, b), m, 0);
    e = divide(e, two, 0);
    b = remainder(multiply(b, b), m, 0);
  } while (!is_zero(e));
  return r;
}

Dec square_root(const Dec& n, std::uint32_t k) {
  if (is_zero(n)) return n;
  const std::uint32_t s = std::max(n.s, k);
  Dec x = n;
  const Dec two = from(2);
  mpz_class d;
  // Stops once two guesses differ by at most one unit of 10^-s, so the result may be one unit
  // high: for 8 at k = 0 the guesses run 8, 4, 3.
  do {
    const Dec q = divide(n, x, s);
    const Dec next = divide(add(x, q), two, s);
    d = abs(add(x, Dec{-next.u, next.s}).u);
    x = next;
  } while (d > 1);
  return x;
}

Dec enter(const std::string& text, std::uint32_t base, bool negative) {
  mpz_class value = 0;
  bool point = false;
  std::uint32_t f = 0;
  for (const char c : text) {
    if (c == '.') {
      point = true;
      continue;
    }
    const unsigned d =
        c <= '9' ? static_cast<unsigned>(c - '0') : static_cast<unsigned>(c - 'A' + 10);
    // A digit is not checked against the base: "1F" in base 10 gives 1 * 10 + 15 = 25.
    value = value * base + d;
    if (point) ++f;
  }
  if (negative) value = -value;
  Dec n{value, 0};
  if (f > 0) {
    if (base == 10) {
      n.s = f;
    } else {
      // Each division cuts to f decimal digits, so ".01" in base 2 goes 1, 0.50, 0.25, but ".1" in
      // base 16 becomes 0.0.
      for (std::uint32_t i = 0; i < f; ++i) n = divide(n, from(base), f);
    }
  }
  return n;
}

std::string to_text(const Dec& n, std::uint32_t base) {
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string text = sgn(n.u) < 0 ? "-" : "";
  const mpz_class m = abs(n.u);
  auto digits = [&](const mpz_class& v) {
    std::string d = v.get_str(static_cast<int>(base));
    std::transform(d.begin(), d.end(), d.begin(), [](char c) {
      return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return d;
  };
  if (n.s == 0) return text + digits(m);
  if (base == 10) {
    const std::string d = m.get_str(10);
    if (d.size() < n.s) return text + "." + std::string(n.s - d.size(), '0') + d;
    return text + d.substr(0, d.size() - n.s) + "." + d.substr(d.size() - n.s);
  }
  const mpz_class integer = rescale(Dec{m, n.s}, 0).u;
  if (integer != 0) text += digits(integer);
  text += '.';
  const mpz_class unit = rescale(from(1), n.s).u;
  mpz_class f = m - integer * unit;
  // p is the base to the number of digits written, and reaching unit ends the loop. 0.5 in base 2
  // has unit 10, so p runs 2, 4, 8, 16 and the text is ".1000".
  mpz_class p = base;
  for (;;) {
    f *= base;
    const mpz_class digit = f / unit;
    f -= digit * unit;
    text += kDigits[digit.get_ui()];
    if (p >= unit) break;
    p *= base;
  }
  return text;
}

// Codes come out lowest first, with the sign dropped: 258 at scale 0 gives 2, then 1. Zero gives
// an empty string.
std::string base256_codes(const Dec& v, std::uint32_t scale) {
  std::string codes;
  Dec n = magnitude(v);
  while (!is_zero(n)) {
    auto [q, r] = divide_with_remainder(n, from(256), scale);
    codes += static_cast<char>(rescale(r, 0).u.get_ui());
    n = q;
  }
  return codes;
}

}  // namespace kelvo::oracle
