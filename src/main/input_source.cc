/*
 * Feeds one input to the interpreter from text in memory, the caller's standard input or a file
 * opened here, and hands back how it ended. On the line editor an interrupted run is followed by
 * another instead.
 */
#include "main/input_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "io/char_quote.h"
#include "io/utf8.h"
#include "main/interrupt.h"

namespace kelvo {

namespace {

// Standard input on the line editor: Ctrl-C stops what a typed line runs,
// the rest of that line is dropped, and the next line is read.
InputEnd evaluate_typed_lines(Interpreter& interpreter, StandardInput& standard_input) {
  ByteReader& bytes = standard_input.bytes();
  // Lives across all passes of the loop, so SIGINT keeps its handler between runs, while the next
  // line is typed.
  InterruptCatcher catcher(interpreter);
  for (;;) {
    InputEnd end = interpreter.evaluate(bytes);
    if (!end.interrupted) return end;
    standard_input.drop_rest_of_typed_line();
  }
}

}  // namespace

InputEnd run_input(Interpreter& interpreter, const InputSource& source,
                   StandardInput& standard_input) {
  switch (source.kind) {
  case InputSource::Kind::Expression: {
    TextBytes bytes(source.text);
    return interpreter.evaluate(bytes);
  }
  case InputSource::Kind::StandardInput:
    if (standard_input.on_line_editor()) return evaluate_typed_lines(interpreter, standard_input);
    return interpreter.evaluate(standard_input.bytes());
  case InputSource::Kind::File: break;
  }
  int fd;
  do {
    fd = ::open(source.text.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Kept at once, since building the message may change errno.
    const int err = errno;
    interpreter.state().reporter.report(
        ErrorKind::FileOpenFailed,
        quote_text(to_valid_utf8(source.text)) + ": " + system_error_text(err));
    return InputEnd{Outcome::quit(0), true};
  }
  // Declared before the reader, so the descriptor is closed only after the reader is destroyed.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  ByteReader bytes(fd, std::size_t{64} * 1024);
  return interpreter.evaluate(bytes);
}

}  // namespace kelvo
