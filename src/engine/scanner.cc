#include "engine/scanner.h"

namespace kelvo {

const char* Scanner::take_digit_run(const char* p, const char* end) {
  const char* start = p;
  for (;;) {
    while (p != end && (char_class(*p) & kDigitClass) != 0) ++p;
    if (p == end || *p != '.' || entry.has_point()) break;
    entry.add_digit_chars(start, static_cast<std::size_t>(p - start));
    entry.add_point();
    start = ++p;
  }
  entry.add_digit_chars(start, static_cast<std::size_t>(p - start));
  return p;
}

void Scanner::enter_literal(const char* p, const char* end, State& s) {
  entry.add_literal(p, end);
  finish_entry(s);
}

}  // namespace kelvo
