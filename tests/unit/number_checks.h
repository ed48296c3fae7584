// What the number tests share: comparing a Number with the literal
// algorithms' result, and typing a number the way the scanner does.
#ifndef KELVO_TESTS_UNIT_NUMBER_CHECKS_H_
#define KELVO_TESTS_UNIT_NUMBER_CHECKS_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "number/entry.h"
#include "number/number.h"
#include "oracle/literal.h"

namespace kelvo::testing {

/// Same unscaled value and same shift: the representation, not just the value.
inline ::testing::AssertionResult same(const Number& fast, const oracle::Dec& slow) {
  if (fast.unscaled() == slow.u && fast.shift() == slow.s) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "fast " << fast.unscaled().get_str() << " shift " << fast.shift() << ", literal "
         << slow.u.get_str() << " shift " << slow.s;
}

/// Types `text` (digits '0'-'9' 'A'-'F', at most one point) into `e` as the
/// scanner does, one character at a time, and finishes it.
inline Number type_into(NumberEntry& e, const std::string& text, std::uint32_t base,
                        bool negative) {
  if (negative) e.set_negative();
  for (const char c : text) {
    if (c == '.') {
      e.add_point();
    } else {
      e.add_digit(value_of_digit(static_cast<unsigned char>(c)));
    }
  }
  return *e.finish(base);
}

/// type_into a fresh entry.
inline Number type_number(const std::string& text, std::uint32_t base, bool negative) {
  NumberEntry e;
  return type_into(e, text, base, negative);
}

}  // namespace kelvo::testing

#endif  // KELVO_TESTS_UNIT_NUMBER_CHECKS_H_
