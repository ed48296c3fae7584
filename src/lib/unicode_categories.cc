// Placeholder classification until the generated table lands: C0 and C1
// controls only.
#include "lib/char_quote.h"

namespace kelvo {

bool needs_unicode_escape(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0x10FFFF;
}

}  // namespace kelvo
