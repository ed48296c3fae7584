// The stack in view: the short text the line editor shows at the right of a
// line being typed, the depth of the stack and its top value. It is for the
// eye only, never part of the output, and it must cost next to nothing
// whatever the top holds: a huge number is never converted whole.
#ifndef KELVO_MAIN_STACK_VIEW_H_
#define KELVO_MAIN_STACK_VIEW_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <gmpxx.h>

#include "number/number.h"
#include "state/state.h"

namespace kelvo {

/// "{depth}: {top}" in at most `width` columns, or empty for an empty
/// stack. The top is shown as `p` would print it in the output base when
/// that text is short; a string in brackets, cut with "…" to fit.
std::string stack_view_text(const State& state, std::size_t width);

/// A string value in brackets in at most `width` columns (at least 3):
/// control bytes as \n, \t or \xHH, bytes that are not UTF-8 as \xHH, and
/// "…" before the closing bracket where it is cut.
std::string string_view_text(std::string_view bytes, std::size_t width);

/// A number in at most `width` columns (at least 12 are needed for a
/// number whose text is not shown): its text in `base` when that is short
/// and fits; else its leading digits where they are held as digits, "…"
/// and its length, "(N digits)", or for other bases than ten "(N decimal
/// digits)", or "(N bits)" where the count of digits cannot be told
/// cheaply. Never a converted text of a number of more than a few hundred
/// digits, and never a count that is not exact.
std::string number_view_text(const Number& n, std::uint32_t base, std::size_t width);

/// The count of decimal digits of |z| (1 for zero), or 0 when telling it
/// would take more than a few microseconds (|z| within a few parts in a
/// billion of a large power of ten).
std::uint64_t decimal_digit_count(const mpz_class& z);

/// The columns `text` (UTF-8) takes on a terminal.
std::size_t display_width(std::string_view text);

}  // namespace kelvo

#endif  // KELVO_MAIN_STACK_VIEW_H_
