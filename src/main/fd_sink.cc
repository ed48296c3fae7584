/*
 * Sends two pieces of text to a descriptor in order, carrying on after short or interrupted
 * writes, and returns an error text on failure. Once the descriptor proves closed, later
 * deliveries succeed without writing.
 */
#include "main/fd_sink.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "main/byte_reader.h"

namespace kelvo {

std::optional<std::string> FdSink::deliver(std::string_view first, std::string_view second) {
  if (!usable_) return std::nullopt;
  if (!second.empty()) {
    at_line_start_ = second.back() == '\n';
  } else if (!first.empty()) {
    at_line_start_ = first.back() == '\n';
  }
  iovec iov[2] = {{const_cast<char*>(first.data()), first.size()},
                  {const_cast<char*>(second.data()), second.size()}};
  int index = first.empty() ? 1 : 0;
  while (index < 2) {
    const ssize_t n = ::writev(fd_, iov + index, 2 - index);
    if (n < 0) {
      const int err = errno;
      if (err == EINTR) continue;
      if (err == EBADF) {
        usable_ = false;  // no usable standard output: drop everything
        return std::nullopt;
      }
      return system_error_text(err);
    }
    auto done = static_cast<std::size_t>(n);
    // With pieces of 5 and 3 bytes and n = 6, the first is passed, done falls to 1, and the second
    // resumes at its byte 1 with 2 left.
    while (index < 2 && done >= iov[index].iov_len) {
      done -= iov[index].iov_len;
      ++index;
    }
    if (index < 2) {
      iov[index].iov_base = static_cast<char*>(iov[index].iov_base) + done;
      iov[index].iov_len -= done;
    }
  }
  return std::nullopt;
}

bool secure_standard_descriptors() {
  bool stdout_open = true;
  // Goes upwards because open returns the lowest free number: with the lower ones filled, null_fd
  // is normally fd itself and must stay open.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == 1) stdout_open = false;
    const int null_fd = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      ::dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
  return stdout_open;
}

}  // namespace kelvo
