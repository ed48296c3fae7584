// SIGINT while a catcher lives stops the interpreter instead of the process;
// before and after, and where SIGINT was ignored, the signal's own action
// stands.
#include "main/interrupt.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "engine/interpreter.h"
#include "io/output_writer.h"
#include "session.h"
#include "state/state.h"

namespace kelvo {
namespace {

using testing::Session;

void (*sigint_handler())(int) {
  struct sigaction current {};
  sigaction(SIGINT, nullptr, &current);
  return current.sa_handler;
}

// Says when the first line of the program has been written: from then on
// its endless loop runs.
class StartSink final : public Sink {
 public:
  std::optional<std::string> deliver(std::string_view first, std::string_view second) override {
    text.append(first);
    text.append(second);
    started.store(true);
    return std::nullopt;
  }
  std::string text;
  std::atomic<bool> started{false};
};

TEST(InterruptCatcher, ASigintStopsTheRunAndThePreviousActionComesBack) {
  std::signal(SIGINT, SIG_DFL);
  StartSink sink;
  OutputWriter out(sink);
  State state("calc", out);
  Interpreter interpreter(state);
  {
    InterruptCatcher catcher(interpreter);
    EXPECT_NE(sigint_handler(), SIG_DFL);
    // The loop never ends on its own: only the signal, sent to the process
    // from another thread once the loop is under way, stops it.
    std::thread sender([&sink] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (!sink.started.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
      }
      kill(getpid(), SIGINT);
    });
    TextBytes bytes("1 2 [go]p [lax]salax [not run]p");
    const InputEnd end = interpreter.evaluate(bytes);
    sender.join();
    EXPECT_TRUE(end.interrupted);
    EXPECT_FALSE(end.failed);
    // The interpreter took the flag down.
    EXPECT_EQ(interrupt_flag(), 0);
  }
  EXPECT_EQ(sigint_handler(), SIG_DFL);
  // Stopped before a command of the loop: at the start of a pass (1 2 and
  // the printed string on the stack), or between its load and its x (the
  // loop's text on top).
  TextBytes depth("zp");
  interpreter.evaluate(depth);
  out.flush();
  EXPECT_TRUE(sink.text == "go\ncalc: interrupted\n3\n" ||
              sink.text == "go\ncalc: interrupted\n4\n")
      << sink.text;
  // Without a catcher the interpreter looks at no flag: a raised flag is
  // not an interrupt.
  interrupt_flag() = 1;
  TextBytes bytes("3p");
  EXPECT_FALSE(interpreter.evaluate(bytes).interrupted);
  interrupt_flag() = 0;
  out.flush();
  EXPECT_TRUE(sink.text.ends_with("interrupted\n3\n3\n") ||
              sink.text.ends_with("interrupted\n4\n3\n"))
      << sink.text;
}

TEST(InterruptCatcher, AnIgnoredSigintStaysIgnored) {
  std::signal(SIGINT, SIG_IGN);
  Session s;
  {
    InterruptCatcher catcher(s.interpreter);
    EXPECT_EQ(sigint_handler(), SIG_IGN);
    std::raise(SIGINT);
    TextBytes bytes("4p");
    EXPECT_FALSE(s.interpreter.evaluate(bytes).interrupted);
  }
  EXPECT_EQ(sigint_handler(), SIG_IGN);
  EXPECT_EQ(s.output(), "4\n");
  std::signal(SIGINT, SIG_DFL);
}

}  // namespace
}  // namespace kelvo
