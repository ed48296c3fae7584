// Buffered reading of a file descriptor, one byte at a time on the fast path.
#ifndef KELVO_MAIN_BYTE_READER_H_
#define KELVO_MAIN_BYTE_READER_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <sys/types.h>

#include "engine/byte_input.h"
#include "io/line_reader.h"

namespace kelvo {

class FdSink;
class LineEditor;
class OutputWriter;
class State;

/// "{message} (os error {code})" for an errno value.
std::string system_error_text(int code);

/// Supplies a reader's refills in place of read(2), with its results: the
/// count of bytes stored, 0 at the end of input, -1 with errno set.
class RefillSource {
 public:
  virtual ~RefillSource() = default;
  virtual ssize_t fill(unsigned char* buffer, std::size_t capacity) = 0;
};

class ByteReader {
 public:
  /// The buffer is allocated at the first refill: a reader that is never
  /// read costs nothing.
  ByteReader(int fd, std::size_t capacity) : fd_(fd), capacity_(capacity) {}

  /// The next byte (0 to 255), kBytesEnd, or kBytesFailed with error_text() set.
  int next() {
    if (pos_ < length_) return buffer_[pos_++];
    return refill();
  }

  /// The next byte without taking it: next() without the step.
  int peek() {
    if (pos_ < length_) return buffer_[pos_];
    const int b = refill();
    if (b >= 0) pos_ = 0;
    return b;
  }

  /// The bytes read ahead and not yet taken, without reading more; skip(n)
  /// takes n of them.
  const unsigned char* buffered(std::size_t& count) const {
    count = length_ - pos_;
    return buffer_.get() + pos_;
  }
  void skip(std::size_t n) { pos_ += n; }

  /// The failure of the last kBytesFailed, as the system's error text.
  const std::string& error_text() const { return error_text_; }

  /// Refills come from `source` instead of the descriptor (null: the
  /// descriptor again).
  void set_refill_source(RefillSource* source) { source_ = source; }

 private:
  int refill();

  int fd_;
  std::size_t capacity_;
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t length_ = 0;
  std::string error_text_;
  RefillSource* source_ = nullptr;
};

/// The process's one standard-input reader, 8192 bytes of buffer. The front
/// end reads programs through it and `?` reads its lines through it, so a line
/// taken by `?` is not seen by the front end.
class StandardInput final : public LineReader {
 public:
  static constexpr std::size_t kBufferSize = 8192;
  /// On a terminal the refills are edited lines; otherwise plain reads.
  StandardInput() : reader_(0, kBufferSize) {}

  /// The reader; the first call looks whether standard input is a terminal,
  /// so a run that never reads it never asks.
  ByteReader& bytes();
  std::optional<std::string> read_line(std::string& line) override;
  std::optional<std::string> drop_rest_of_line() override;

  /// Whether the lines come from the line editor on a terminal (set up by
  /// this call if it was not yet).
  bool on_line_editor();
  /// On the line editor, `out` delivers what it holds before each line is
  /// read, so that a result is seen before the next line is typed; what it
  /// holds of the terminal's line is then the line's prompt, when `sink`
  /// (standard output) says nothing else is on that line.
  void show_output_before_reading(OutputWriter* out, FdSink* sink = nullptr) {
    out_ = out;
    sink_ = sink;
  }
  /// On the line editor, the depth and top of `state`'s stack are shown
  /// beside each line typed (see LineEditor::show_beside).
  void show_stack_of(const State* state) { state_ = state; }
  /// On the line editor, drops what is left of the line being run: each
  /// refill is at most one typed line, so that is all that is read ahead.
  /// Nothing is read.
  void drop_rest_of_typed_line();

 private:
  ByteReader reader_;
  bool source_chosen_ = false;
  LineEditor* editor_ = nullptr;
  OutputWriter* out_ = nullptr;
  FdSink* sink_ = nullptr;
  const State* state_ = nullptr;
};

}  // namespace kelvo

#endif  // KELVO_MAIN_BYTE_READER_H_
