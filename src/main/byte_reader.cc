#include "main/byte_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "main/line_editor.h"

namespace kelvo {

std::string system_error_text(int code) {
  std::string s = std::strerror(code);
  s += " (os error ";
  s += std::to_string(code);
  s += ')';
  return s;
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
    reader_.set_refill_source(terminal_line_editor(0));
    source_chosen_ = true;
  }
  return reader_;
}

std::optional<std::string> StandardInput::read_line(std::string& line) {
  ByteReader& reader = bytes();
  for (;;) {
    const int b = reader.next();
    if (b == kBytesEnd) return std::nullopt;
    if (b == kBytesFailed) return reader.error_text();
    line += static_cast<char>(b);
    if (b == '\n') return std::nullopt;
  }
}

}  // namespace kelvo
