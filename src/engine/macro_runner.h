// The runs of macros: a heap stack of frames, one per run, each with its text,
// its place in it and its count of tail replacements; the tokens of a frame's
// text and its characters, as the token loop and the character step read
// them.
#ifndef KELVO_ENGINE_MACRO_RUNNER_H_
#define KELVO_ENGINE_MACRO_RUNNER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/interpreter.h"
#include "engine/tokenizer.h"
#include "io/diagnostics.h"
#include "io/utf8.h"

namespace kelvo {

/// One macro run.
struct Interpreter::Frame {
  SharedText text;
  std::size_t pos = 0;
  std::uint32_t tail = 0;
  bool from_line = false;
  /// The text's tokens while they run it; pos is then the end of the last
  /// token run, where the character path takes over.
  std::shared_ptr<const TokenCode> code;
  std::size_t next_token = 0;

  /// One more tail replacement. The count saturates, which keeps "n > t"
  /// exact for every 32-bit quit count.
  void count_tail() {
    if (tail != UINT32_MAX) ++tail;
  }
};

/// The cached tokens of the top frame's text.
class Interpreter::FrameTokens {
 public:
  struct Cursor {
    const Token* next;
    const Token* first;
    const Token* last;
    /// Tail replacements done since the frame last took them.
    std::uint64_t tails;
  };

  explicit FrameTokens(Frame& f) : f_(f), text_(f.text.get()) {}
  FrameTokens(const FrameTokens&) = delete;
  FrameTokens& operator=(const FrameTokens&) = delete;

  Cursor cursor() const {
    const Token* first = f_.code->tokens().data();
    return Cursor{first + f_.next_token, first, first + f_.code->tokens().size(), 0};
  }
  /// Whether a token follows; take() is then that token.
  static bool more(const Cursor& c) { return c.next != c.last; }
  static const Token* take(Cursor& c) { return c.next++; }
  /// The end of the tokens: the rest of the text, if any, is the character
  /// path's.
  void stop(Cursor& c) {
    take_tails(c);
    if (c.next == c.last) {
      if (c.next != c.first) f_.pos = offset(c.next[-1].end);
      f_.code.reset();
    }
  }
  /// The frame keeps its place: after `t`.
  void save(Cursor& c, const Token& t) {
    take_tails(c);
    f_.next_token = static_cast<std::size_t>(c.next - c.first);
    f_.pos = offset(t.end);
  }
  static void resume(Cursor&) {}
  /// The loop that calls itself last: what a tail replacement of the same
  /// text does, without building a request.
  bool tail_call(Cursor& c, const Token& t, const SharedText& run) const {
    if (!t.ends_text || run.get() != text_) return false;
    repeat(c);
    return true;
  }
  /// The tail call again, its register known to hold this text still.
  static void repeat(Cursor& c) {
    c.next = c.first;
    ++c.tails;
  }

 private:
  std::size_t offset(const char* p) const { return static_cast<std::size_t>(p - text_->data()); }
  /// The count saturates, which keeps "n > t" exact for every 32-bit quit
  /// count.
  void take_tails(Cursor& c) {
    const std::uint64_t tail = f_.tail + c.tails;
    f_.tail = tail > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(tail);
    c.tails = 0;
  }

  Frame& f_;
  const std::string* const text_;
};

/// The top frame's text as the character step reads it.
class Interpreter::FrameChars {
 public:
  explicit FrameChars(Frame& f) : f_(f), text_(*f.text) {}
  const char* pos() const { return text_.data() + f_.pos; }
  const char* end() const { return text_.data() + text_.size(); }
  void advance_to(const char* p) { f_.pos = static_cast<std::size_t>(p - text_.data()); }
  bool next_char(char32_t& c, Reporter&) {
    c = utf8_decode(text_, f_.pos);
    return true;
  }
  // A command reads no frame's text.
  static void save() {}
  static void resume() {}

 private:
  Frame& f_;
  const std::string& text_;
};

}  // namespace kelvo

#endif  // KELVO_ENGINE_MACRO_RUNNER_H_
