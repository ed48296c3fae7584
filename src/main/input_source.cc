#include "main/input_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "lib/char_quote.h"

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

Outcome read_failure(Calculator& calc, OutputWriter& out, std::string_view message) {
  std::string text = "error reading from input: ";
  text += message;
  calc.report_error(out, text);
  return Outcome::quit(0);
}

template <class Bytes>
Outcome evaluate(Calculator& calc, Bytes& in, OutputWriter& out) {
  for (;;) {
    NextChar n = next_char(in);
    switch (n.kind) {
      case NextChar::Char:
        break;
      case NextChar::End:
        return Outcome{};
      case NextChar::ReadFailure:
        return read_failure(calc, out, "I/O error: " + n.message);
      case NextChar::DecodeFailure:
        return read_failure(calc, out, n.message);
    }
    Result<Outcome> r = calc.process_char(n.c, out);
    if (!r.ok()) {
      calc.report_error(out, r.error().message);
      continue;
    }
    Outcome o = std::move(r.value());
    if (o.kind == Outcome::RunMacro) o = calc.run_macro(o, out);
    if (o.kind == Outcome::Quit || o.kind == Outcome::QuitLevels) return o;
  }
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

Outcome run_input(Calculator& calc, const InputSource& source, OutputWriter& out,
                  StandardInput& standard_input) {
  switch (source.kind) {
    case InputSource::Kind::Expression: {
      TextBytes bytes(source.text);
      return evaluate(calc, bytes, out);
    }
    case InputSource::Kind::StandardInput:
      return evaluate(calc, standard_input.bytes(), out);
    case InputSource::Kind::File:
      break;
  }
  int fd;
  do {
    fd = ::open(source.text.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int err = errno;
    std::string line = calc.program_name;
    line += ": File open failed on ";
    line += quote_text(to_valid_utf8(source.text));
    line += ": ";
    line += system_error_text(err);
    line += '\n';
    out.write(line);
    return Outcome::quit(0);
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  ByteReader bytes(fd, 64 * 1024);
  return evaluate(calc, bytes, out);
}

}  // namespace kelvo
