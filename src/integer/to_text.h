// Binary to text by divide and conquer: the value is cut at the ladder's
// powers (integer/radix_ladder.h), the cuts' halves written as tasks, each
// into its own stretch of one text. The text is exactly GMP's. Only while
// a parallel path is open.
#ifndef KELVO_INTEGER_TO_TEXT_H_
#define KELVO_INTEGER_TO_TEXT_H_

#include <gmp.h>

#include <cstddef>
#include <string>

namespace kelvo::integer {

/// mpz_get_str(-base, v) for a base that is not a power of two: upper
/// case, a minus sign when negative, with room for `spare` more bytes
/// reserved behind the text.
std::string to_text(mpz_srcptr v, int base, std::size_t spare);

}  // namespace kelvo::integer

#endif  // KELVO_INTEGER_TO_TEXT_H_
