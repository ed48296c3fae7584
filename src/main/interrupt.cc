#include "main/interrupt.h"

namespace kelvo {

namespace {

StopFlag flag{0};

extern "C" void on_interrupt(int /*signal*/) { flag.store(1, std::memory_order_relaxed); }

}  // namespace

StopFlag& interrupt_flag() { return flag; }

InterruptCatcher::InterruptCatcher(Interpreter& interpreter) : interpreter_(interpreter) {
  struct sigaction current {};
  if (::sigaction(SIGINT, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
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
