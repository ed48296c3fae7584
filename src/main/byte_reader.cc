#include "main/byte_reader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "io/diagnostics.h"
#include "main/line_editor.h"
#include "main/stack_view.h"

namespace kelvo {

std::string system_error_text(int code) {
  return message_text(
      Diagnostic{ErrorKind::SystemError, static_cast<char32_t>(code), std::strerror(code)});
}

int ByteReader::refill() {
  if (buffer_ == nullptr) buffer_.reset(new unsigned char[capacity_]);
  for (;;) {
    const ssize_t n = source_ != nullptr ? source_->fill(buffer_.get(), capacity_)
                                         : ::read(fd_, buffer_.get(), capacity_);
    if (n > 0) {
      length_ = static_cast<std::size_t>(n);
      pos_ = 1;
      return buffer_[0];
    }
    pos_ = length_ = 0;
    if (n == 0) return kBytesEnd;
    const int err = errno;
    if (err == EINTR) continue;
    if (err == EAGAIN || err == EWOULDBLOCK) {
      // A descriptor left non-blocking by another program: wait for data
      // instead of reporting a failure that is no failure.
      pollfd p{fd_, POLLIN, 0};
      ::poll(&p, 1, -1);
      continue;
    }
    // The writer of a pipe has gone: that is the end of the input.
    if (err == EPIPE) return kBytesEnd;
    // A descriptor that was never open reads as empty.
    if (err == EBADF) return kBytesEnd;
    error_text_ = system_error_text(err);
    return kBytesFailed;
  }
}

ByteReader& StandardInput::bytes() {
  if (!source_chosen_) {
    editor_ = terminal_line_editor(0);
    if (editor_ != nullptr) {
      editor_->show_before_reading(out_, sink_);
      if (state_ != nullptr) {
        const State* state = state_;
        editor_->show_beside([state](std::size_t width) { return stack_view_text(*state, width); });
      }
    }
    reader_.set_refill_source(editor_);
    source_chosen_ = true;
  }
  return reader_;
}

bool StandardInput::on_line_editor() {
  bytes();
  return editor_ != nullptr && editor_->editing();
}

void StandardInput::drop_rest_of_typed_line() {
  if (editor_ == nullptr) return;
  std::size_t count = 0;
  reader_.buffered(count);
  reader_.skip(count);
  editor_->drop_rest_of_line();
}

namespace {

// One byte past the bound is kept, so that the caller sees the line is too
// long, and reading stops there: the caller drops the rest.
constexpr std::size_t kKeptLineBytes = LineReader::kMaxLineBytes + 1;

// Appends at most up to kKeptLineBytes in all. Growth by doubling would pass
// the bound by nearly as much again, so the step that reaches the bound goes
// to it exactly. Returns the count appended.
std::size_t append_kept(std::string& line, const unsigned char* data, std::size_t count) {
  const std::size_t take = std::min(count, kKeptLineBytes - std::min(line.size(), kKeptLineBytes));
  if (line.size() + take > line.capacity()) {
    const std::size_t grown = std::max(line.size() + take, 2 * line.capacity());
    line.reserve(grown >= LineReader::kMaxLineBytes ? kKeptLineBytes : grown);
  }
  line.append(reinterpret_cast<const char*>(data), take);
  return take;
}

}  // namespace

std::optional<std::string> StandardInput::read_line(std::string& line) {
  ByteReader& reader = bytes();
  const ReadForCommand for_command(editor_);
  for (;;) {
    if (line.size() >= kKeptLineBytes) return std::nullopt;
    std::size_t count = 0;
    const unsigned char* data = reader.buffered(count);
    if (count == 0) {
      const int b = reader.next();
      if (b == kBytesEnd) return std::nullopt;
      if (b == kBytesFailed) return reader.error_text();
      const auto byte = static_cast<unsigned char>(b);
      append_kept(line, &byte, 1);
      if (b == '\n') return std::nullopt;
      continue;
    }
    const auto* lf = static_cast<const unsigned char*>(std::memchr(data, '\n', count));
    const std::size_t through = lf == nullptr ? count : static_cast<std::size_t>(lf - data) + 1;
    const std::size_t taken = append_kept(line, data, through);
    reader.skip(taken);
    if (taken == through && lf != nullptr) return std::nullopt;
  }
}

std::optional<std::string> StandardInput::drop_rest_of_line() {
  ByteReader& reader = bytes();
  const ReadForCommand for_command(editor_);
  for (;;) {
    std::size_t count = 0;
    const unsigned char* data = reader.buffered(count);
    if (count == 0) {
      const int b = reader.next();
      if (b == kBytesEnd) return std::nullopt;
      if (b == kBytesFailed) return reader.error_text();
      if (b == '\n') return std::nullopt;
      continue;
    }
    const auto* lf = static_cast<const unsigned char*>(std::memchr(data, '\n', count));
    if (lf != nullptr) {
      reader.skip(static_cast<std::size_t>(lf - data) + 1);
      return std::nullopt;
    }
    reader.skip(count);
  }
}

}  // namespace kelvo
