#include "main/input_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "io/char_quote.h"
#include "io/utf8.h"

namespace kelvo {

Outcome run_input(Interpreter& interpreter, const InputSource& source,
                  StandardInput& standard_input) {
  switch (source.kind) {
  case InputSource::Kind::Expression: {
    TextBytes bytes(source.text);
    return interpreter.evaluate(bytes).outcome;
  }
  case InputSource::Kind::StandardInput:
    return interpreter.evaluate(standard_input.bytes()).outcome;
  case InputSource::Kind::File: break;
  }
  int fd;
  do {
    fd = ::open(source.text.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int err = errno;
    interpreter.state().reporter.report(
        ErrorKind::FileOpenFailed,
        quote_text(to_valid_utf8(source.text)) + ": " + system_error_text(err));
    return Outcome::quit(0);
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  ByteReader bytes(fd, std::size_t{64} * 1024);
  return interpreter.evaluate(bytes).outcome;
}

}  // namespace kelvo
