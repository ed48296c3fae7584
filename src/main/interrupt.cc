#include "main/interrupt.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kelvo {

namespace {

StopFlag flag{0};

// Both ends non-blocking: a handler never waits on a full pipe (one byte
// in it is as good as many), and a drain never waits on an empty one.
int wake_pipe[2] = {-1, -1};

extern "C" void on_interrupt(int /*signal*/) {
  flag.store(1, std::memory_order_relaxed);
  wake_from_signal();
}

}  // namespace

StopFlag& interrupt_flag() { return flag; }

int wake_descriptor() {
  if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake_pipe[0] = wake_pipe[1] = -1;
  }
  return wake_pipe[0];
}

void wake_descriptor_drain() {
  if (wake_pipe[0] < 0) return;
  char sink[64];
  while (::read(wake_pipe[0], sink, sizeof sink) > 0) {
  }
}

void wake_from_signal() {
  if (wake_pipe[1] < 0) return;
  const int saved = errno;
  const char byte = 1;
  (void)!::write(wake_pipe[1], &byte, 1);
  errno = saved;
}

InterruptCatcher::InterruptCatcher(Interpreter& interpreter) : interpreter_(interpreter) {
  struct sigaction current {};
  if (::sigaction(SIGINT, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
  // Made before the handler can run, so that the handler only writes.
  wake_descriptor();
  struct sigaction catching {};
  catching.sa_handler = on_interrupt;
  sigemptyset(&catching.sa_mask);
  // No SA_RESTART: a read of the terminal that the signal breaks returns
  // EINTR, which is how the line editor learns that the line being typed is
  // to be dropped.
  catching.sa_flags = 0;
  flag = 0;
  if (::sigaction(SIGINT, &catching, &previous_) != 0) return;
  installed_ = true;
  interpreter_.set_interrupt_flag(&flag);
}

InterruptCatcher::~InterruptCatcher() {
  if (!installed_) return;
  interpreter_.set_interrupt_flag(nullptr);
  ::sigaction(SIGINT, &previous_, nullptr);
  flag = 0;
}

}  // namespace kelvo
