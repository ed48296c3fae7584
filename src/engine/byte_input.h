// Bytes in: what a byte source must offer, an in-memory one, and the one
// handle through which the interpreter reads any of them. The front end
// reads every input through this, and so does the embedding interface, so
// both decode alike.
#ifndef KELVO_ENGINE_BYTE_INPUT_H_
#define KELVO_ENGINE_BYTE_INPUT_H_

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvo {

/// What a byte source's peek() returns besides a byte (0 to 255).
inline constexpr int kBytesEnd = -1;
inline constexpr int kBytesFailed = -2;

/// A source of bytes read ahead into a buffer:
/// - peek(): the next byte without taking it, reading more when none is
///   buffered; kBytesEnd at the end, kBytesFailed on a failure, after which
///   error_text() is the system's text;
/// - buffered(count): the bytes read ahead and not yet taken, without
///   reading more; skip(n) takes n of them.
/// A command may read from the same source (`?` reads its line from
/// standard input), so the buffer is asked again after each.
template <class B>
concept ByteSource = requires(B& in, const B& source, std::size_t& count, std::size_t n) {
  { in.peek() } -> std::same_as<int>;
  { source.buffered(count) } -> std::same_as<const unsigned char*>;
  in.skip(n);
  { source.error_text() } -> std::convertible_to<const std::string&>;
};

/// Bytes of an in-memory text.
class TextBytes {
 public:
  explicit TextBytes(std::string_view text) : text_(text) {}
  int peek() const {
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : kBytesEnd;
  }
  const unsigned char* buffered(std::size_t& count) const {
    count = text_.size() - pos_;
    return reinterpret_cast<const unsigned char*>(text_.data()) + pos_;
  }
  void skip(std::size_t n) { pos_ += n; }
  const std::string& error_text() const { return none_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::string none_;
};

/// Any byte source behind one handle, so that the interpreter's loop is
/// compiled once. It is called once per buffer and after a command that
/// may have read, never per byte of the token path.
class ByteStream {
 public:
  template <ByteSource B>
  explicit ByteStream(B& in)
      : source_(&in),
        peek_([](void* s) { return static_cast<B*>(s)->peek(); }),
        buffered_([](const void* s, std::size_t& count) {
          return static_cast<const B*>(s)->buffered(count);
        }),
        skip_([](void* s, std::size_t n) { static_cast<B*>(s)->skip(n); }),
        error_text_([](const void* s) -> const std::string& {
          return static_cast<const B*>(s)->error_text();
        }) {}

  int peek() { return peek_(source_); }
  const unsigned char* buffered(std::size_t& count) const { return buffered_(source_, count); }
  void skip(std::size_t n) { skip_(source_, n); }
  const std::string& error_text() const { return error_text_(source_); }

 private:
  void* source_;
  int (*peek_)(void*);
  const unsigned char* (*buffered_)(const void*, std::size_t&);
  void (*skip_)(void*, std::size_t);
  const std::string& (*error_text_)(const void*);
};

}  // namespace kelvo

#endif  // KELVO_ENGINE_BYTE_INPUT_H_
