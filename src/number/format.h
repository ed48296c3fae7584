// A Number's text in an output base, and the base-256 characters of the
// print command.
#ifndef KELVO_NUMBER_FORMAT_H_
#define KELVO_NUMBER_FORMAT_H_

#include <cstdint>
#include <string>

#include "number/number.h"

namespace kelvo {

/// The number's text in `base` (2 to 36): upper case, no leading zero before
/// the point, every fraction digit that the shift holds.
std::string to_text(const Number& n, std::uint32_t base);
/// An upper bound of the length of to_text(n, base), computed without
/// converting (so a printer can refuse a text that would not fit memory).
std::uint64_t text_length_bound(const Number& n, std::uint32_t base);
/// The character codes (0 to 255, one byte each) that writing the number
/// in base 256 at `scale` produces, in the order they are written.
std::string base256_codes(const Number& n, std::uint32_t scale);

}  // namespace kelvo

#endif  // KELVO_NUMBER_FORMAT_H_
