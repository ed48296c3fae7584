// The number algorithms written out step by step, slow on purpose: one
// multiplication per digit, one division per fraction digit, the Newton
// guesses one by one. Each fast path of src/number is checked against these.
// THIS CODE IS A REFERENCE FOR TESTS; never use it in the program.
#ifndef KELVO_TESTS_ORACLE_LITERAL_H_
#define KELVO_TESTS_ORACLE_LITERAL_H_

#include <gmpxx.h>

#include <cstdint>
#include <string>
#include <utility>

namespace kelvo::oracle {

/// A decimal: unscaled value u times 10^-s.
struct Dec {
  mpz_class u;
  std::uint32_t s = 0;
};

Dec rescale(const Dec& n, std::uint32_t t);  // one multiplication or division by ten per digit
Dec add(const Dec& a, const Dec& b);
Dec multiply(const Dec& a, const Dec& b);
std::pair<Dec, Dec> divide_with_remainder(const Dec& a, const Dec& b, std::uint32_t k);
Dec power(const Dec& x, const Dec& y, std::uint32_t k);  // square-and-multiply
Dec modular_power(const Dec& x, const Dec& y, const Dec& m);
Dec square_root(const Dec& n, std::uint32_t k);  // Newton from the number itself

/// A number typed as `text` (digits '0'-'9' 'A'-'F', at most one '.') in
/// `base`, negative when `negative`: value * base + digit per digit, then
/// f divisions by the base at f digits.
Dec enter(const std::string& text, std::uint32_t base, bool negative);

/// The text in base 2..36: slicing for base ten, the digit loop otherwise.
std::string to_text(const Dec& n, std::uint32_t base);

/// The codes written by the base-256 print loop at `scale`.
std::string base256_codes(const Dec& n, std::uint32_t scale);

}  // namespace kelvo::oracle

#endif  // KELVO_TESTS_ORACLE_LITERAL_H_
