// Bytes to characters: the interface of a byte source, an in-memory one, and
// the one UTF-8 decoder of input. The front end reads every input through
// this, and so does the embedding interface, so both decode alike.
#ifndef KELVO_ENGINE_BYTE_INPUT_H_
#define KELVO_ENGINE_BYTE_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace kelvo {

/// What a byte source's next() returns besides a byte (0 to 255).
inline constexpr int kBytesEnd = -1;
inline constexpr int kBytesFailed = -2;

/// One item of an input's character stream.
struct NextChar {
  enum Kind { Char, End, ReadFailure, DecodeFailure };
  Kind kind = End;
  char32_t c = 0;
  /// ReadFailure: the system's error text. DecodeFailure: the whole message,
  /// "unable to parse [..] as UTF-8: {reason}".
  std::string message;
};

/// Bytes of an in-memory text, with the interface of a byte reader.
class TextBytes {
 public:
  explicit TextBytes(std::string_view text) : text_(text) {}
  int next() { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : kBytesEnd; }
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

/// The decoding failure message for the bytes taken for one character;
/// `at_end` tells whether the end of input cut the collection short.
std::string decode_failure_message(const unsigned char* bytes, std::size_t count, bool at_end);

template <class Bytes>
NextChar next_char_from(Bytes& in, int b0);

/// Reads one character: the lead byte says how many bytes to take, every byte
/// taken is consumed, and the result must be well-formed UTF-8.
template <class Bytes>
NextChar next_char(Bytes& in) {
  return next_char_from(in, in.next());
}

/// next_char for a lead byte (or end or failure) already taken from `in`.
template <class Bytes>
NextChar next_char_from(Bytes& in, const int b0) {
  NextChar r;
  if (b0 >= 0 && b0 < 0x80) {
    r.kind = NextChar::Char;
    r.c = static_cast<char32_t>(b0);
    return r;
  }
  if (b0 == kBytesEnd) return r;
  if (b0 == kBytesFailed) {
    r.kind = NextChar::ReadFailure;
    r.message = in.error_text();
    return r;
  }
  std::size_t want = 1;
  if ((b0 & 0xE0) == 0xC0) {
    want = 2;
  } else if ((b0 & 0xF0) == 0xE0) {
    want = 3;
  } else if ((b0 & 0xF8) == 0xF0) {
    want = 4;
  }
  unsigned char buf[4] = {static_cast<unsigned char>(b0)};
  std::size_t have = 1;
  bool at_end = false;
  while (have < want) {
    const int b = in.next();
    if (b == kBytesEnd) {
      at_end = true;
      break;
    }
    if (b == kBytesFailed) {
      r.kind = NextChar::ReadFailure;
      r.message = in.error_text();
      return r;
    }
    buf[have++] = static_cast<unsigned char>(b);
  }
  std::string failure = decode_failure_message(buf, have, at_end);
  if (!failure.empty()) {
    r.kind = NextChar::DecodeFailure;
    r.message = std::move(failure);
    return r;
  }
  char32_t c = static_cast<char32_t>(b0) & (0x7Fu >> want);
  for (std::size_t i = 1; i < have; ++i) c = (c << 6) | (buf[i] & 0x3Fu);
  r.kind = NextChar::Char;
  r.c = c;
  return r;
}

}  // namespace kelvo

#endif  // KELVO_ENGINE_BYTE_INPUT_H_
