// A stream's bytes as the interpreter reads them: the tokens cut from the
// reader's buffer as they are read, and the characters decoded from it where
// the tokenizer declines. Interpreter::evaluate, which runs them, is here.
#ifndef KELVO_ENGINE_STREAM_INPUT_H_
#define KELVO_ENGINE_STREAM_INPUT_H_

#include <cstddef>
#include <string>

#include "engine/byte_input.h"
#include "engine/interpreter.h"
#include "engine/tokenizer.h"
#include "io/diagnostics.h"

namespace kelvo {

/// The tokens of an input's bytes, cut as they are read: those the reader
/// has buffered, up to the first the tokenizer declines. One tokenizer
/// serves the whole stream; it follows the reader's buffer. The token loop
/// keeps its place in a cursor of its own (held in registers) and gives it
/// back where it stops.
class Interpreter::StreamTokens {
 public:
  /// Streams are read in large buffers: past this many bytes back from the
  /// end of one, the search for the last byte that can end a number costs
  /// more than it saves (a number cut by the end of the buffer is then left
  /// to the character path, which costs time, never a different result).
  static constexpr std::ptrdiff_t kLookBack = 64;

  struct Cursor {
    const char* p;
  };

  explicit StreamTokens(ByteStream& in) : in_(in) { aim(); }
  ~StreamTokens() { save(); }
  StreamTokens(const StreamTokens&) = delete;
  StreamTokens& operator=(const StreamTokens&) = delete;

  Cursor cursor() const { return Cursor{p_}; }
  /// Whether a token follows; take() is then that token.
  bool more(Cursor& c) { return tokenizer_.next(c.p, token_); }
  const Token* take(Cursor&) const { return &token_; }
  /// Where the loop stopped, at the end of the tokens or on an interrupt.
  void stop(const Cursor& c) { p_ = c.p; }
  /// The reader moves past `t`, the last token taken: a command may read.
  void save(const Cursor& c, const Token&) {
    p_ = c.p;
    save();
  }
  /// After a command ran: it may have read from the same reader.
  void resume(Cursor& c) {
    aim();
    c.p = p_;
  }
  static bool tail_call(Cursor&, const Token&, const SharedText&) { return false; }
  static void repeat(Cursor&) {}

  const char* pos() const { return p_; }
  const char* end() const { return end_; }
  bool empty() const { return p_ == end_; }
  void advance_to(const char* p) { p_ = p; }
  /// The reader moves past what was taken.
  void save() {
    in_.skip(static_cast<std::size_t>(p_ - taken_));
    taken_ = p_;
  }
  /// After a command ran on the character path.
  void resume() { aim(); }
  /// The character at pos(), taken; false after a failure of the input,
  /// reported to `reporter`.
  bool next_char(char32_t& c, Reporter& reporter) {
    c = static_cast<unsigned char>(*p_);
    if (c < 0x80) {
      ++p_;
      return true;
    }
    return decode(c, reporter);
  }
  /// Reads the next buffer once this one is used up: the next byte, or
  /// kBytesEnd or kBytesFailed.
  int refill() {
    save();
    const int b = in_.peek();
    if (b >= 0) aim();
    return b;
  }
  const std::string& error_text() const { return in_.error_text(); }

 private:
  /// The character whose lead byte is at pos(), when it is no ASCII.
  bool decode(char32_t& c, Reporter& reporter);
  void aim() {
    std::size_t n = 0;
    const char* base = reinterpret_cast<const char*>(in_.buffered(n));
    p_ = taken_ = base;
    end_ = base + n;
    tokenizer_.aim(base, end_, kLookBack);
  }

  ByteStream& in_;
  const char* p_ = nullptr;
  const char* taken_ = nullptr;
  const char* end_ = nullptr;
  Tokenizer tokenizer_;
  Token token_;
};

}  // namespace kelvo

#endif  // KELVO_ENGINE_STREAM_INPUT_H_
