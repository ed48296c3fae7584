/*
 * Builds the error text for bytes that failed to decode, or returns an empty string when they form
 * one whole character.
 */
#include "engine/byte_input.h"

#include "io/utf8.h"

namespace kelvo {

std::string decode_failure_message(const unsigned char* bytes, std::size_t count, bool at_end) {
  const std::string_view taken(reinterpret_cast<const char*>(bytes), count);
  const std::size_t ok = utf8_valid_prefix(taken);
  // A character cut short can still give ok == count, hence the length test; bytes[0] needs count
  // >= 1.
  const bool complete = ok == count && count == utf8_lead_length(bytes[0]);
  if (complete) return {};
  std::string s = "unable to parse [";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) s += ", ";
    s += std::to_string(bytes[i]);
  }
  s += "] as UTF-8: ";
  if (ok == count && at_end) {
    s += "incomplete utf-8 byte sequence from index 0";
  } else {
    s += "invalid utf-8 sequence of ";
    // With ok 0 the bad first byte itself is counted, giving 1.
    s += std::to_string(ok == 0 ? 1 : ok);
    s += " bytes from index 0";
  }
  return s;
}

}  // namespace kelvo
