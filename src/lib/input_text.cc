#include "lib/input_text.h"

namespace kelvo {

namespace {

/// How many leading bytes of `bytes` could start a well-formed character.
/// Returns `count` when all of them could (the sequence is complete or only
/// cut short).
std::size_t valid_prefix(const unsigned char* bytes, std::size_t count) {
  const unsigned b0 = bytes[0];
  std::size_t need;
  unsigned lo = 0x80, hi = 0xBF;
  if (b0 < 0x80) {
    need = 1;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    if (b0 == 0xE0) lo = 0xA0;  // shorter forms exist for these
    if (b0 == 0xED) hi = 0x9F;  // above this are the surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  std::size_t ok = 1;
  for (std::size_t i = 1; i < count && i < need; ++i) {
    const unsigned lo_i = i == 1 ? lo : 0x80, hi_i = i == 1 ? hi : 0xBF;
    if (bytes[i] < lo_i || bytes[i] > hi_i) return ok;
    ++ok;
  }
  return ok;
}

/// The length a well-formed character with this lead byte has.
std::size_t needed_length(unsigned b0) {
  if (b0 < 0x80) return 1;
  if (b0 >= 0xC2 && b0 <= 0xDF) return 2;
  if (b0 >= 0xE0 && b0 <= 0xEF) return 3;
  if (b0 >= 0xF0 && b0 <= 0xF4) return 4;
  return 1;
}

}  // namespace

std::string decode_failure_message(const unsigned char* bytes, std::size_t count, bool at_end) {
  const std::size_t ok = valid_prefix(bytes, count);
  const bool complete = ok == count && count == needed_length(bytes[0]);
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
    s += std::to_string(ok == 0 ? 1 : ok);
    s += " bytes from index 0";
  }
  return s;
}

InputEnd input_failure(Calculator& calc, OutputWriter& out, std::string_view message) {
  std::string text = "error reading from input: ";
  text += message;
  calc.report_error(out, text);
  return InputEnd{Outcome::quit(0), true};
}

}  // namespace kelvo
