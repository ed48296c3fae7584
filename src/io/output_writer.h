// The one output channel. Every result and diagnostic goes through an
// OutputWriter, which buffers up to 1024 bytes and hands finished lines to a
// Sink: one virtual call per delivery, never one per character.
#ifndef KELVO_IO_OUTPUT_WRITER_H_
#define KELVO_IO_OUTPUT_WRITER_H_

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelvo {

/// Where delivered bytes go. `deliver` writes `first` then `second` as one
/// delivery and returns the system's error text when the destination refuses.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual std::optional<std::string> deliver(std::string_view first, std::string_view second) = 0;
};

/// A sink that keeps everything in memory (tests, embedding).
class StringSink final : public Sink {
 public:
  std::optional<std::string> deliver(std::string_view first, std::string_view second) override {
    text_.append(first);
    text_.append(second);
    return std::nullopt;
  }
  const std::string& text() const { return text_; }
  void clear() { text_.clear(); }

 private:
  std::string text_;
};

/// Thrown when the destination refuses a write. Only the program's entry point
/// catches it: the run cannot go on once its output is lost.
class OutputFailure : public std::runtime_error {
 public:
  explicit OutputFailure(const std::string& what) : std::runtime_error(what) {}
};

class OutputWriter {
 public:
  static constexpr std::size_t kCapacity = 1024;

  explicit OutputWriter(Sink& sink) : sink_(sink) {}
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;

  /// One formatted write. A text with a line feed delivers the buffer and the
  /// text up to its last line feed at once; the rest, like a text without a
  /// line feed, is buffered, except that a buffer that cannot take it is
  /// delivered first and a text of kCapacity bytes or more goes out directly.
  /// Throws OutputFailure when the sink refuses.
  void write(std::string_view text);

  /// Delivers what is buffered (end of program, or an embedder that wants to
  /// see partial lines). Throws OutputFailure when the sink refuses.
  void flush();

  /// The final delivery at the end of the program: a failure is ignored.
  void flush_at_exit() noexcept;

  std::string_view buffered() const { return {buffer_, length_}; }
  /// What is buffered, taken out undelivered (a line editor draws it as
  /// the prompt of the line it reads).
  std::string take_buffered() {
    std::string held(buffer_, length_);
    length_ = 0;
    return held;
  }

 private:
  void deliver(std::string_view first, std::string_view second);
  void write_without_line_feed(std::string_view text);

  Sink& sink_;
  std::size_t length_ = 0;
  char buffer_[kCapacity];
};

}  // namespace kelvo

#endif  // KELVO_IO_OUTPUT_WRITER_H_
