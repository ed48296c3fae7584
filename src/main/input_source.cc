#include "main/input_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "lib/char_quote.h"
#include "lib/utf8.h"

namespace kelvo {

Outcome run_input(Calculator& calc, const InputSource& source, OutputWriter& out,
                  StandardInput& standard_input) {
  switch (source.kind) {
  case InputSource::Kind::Expression: {
    TextBytes bytes(source.text);
    return evaluate_bytes(calc, bytes, out).outcome;
  }
  case InputSource::Kind::StandardInput:
    return evaluate_bytes(calc, standard_input.bytes(), out).outcome;
  case InputSource::Kind::File: break;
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
  ByteReader bytes(fd, std::size_t{64} * 1024);
  return evaluate_bytes(calc, bytes, out).outcome;
}

}  // namespace kelvo
