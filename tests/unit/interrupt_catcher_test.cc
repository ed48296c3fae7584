// SIGINT while a catcher lives stops the interpreter instead of the process;
// before and after, and where SIGINT was ignored, the signal's own action
// stands.
#include "main/interrupt.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "session.h"

namespace kelvo {
namespace {

using testing::Session;

void (*sigint_handler())(int) {
  struct sigaction current {};
  sigaction(SIGINT, nullptr, &current);
  return current.sa_handler;
}

// The loop never ends on its own: only the signal, sent to the process from
// another thread while it runs, stops it.
InputEnd evaluate_with_sigint(Session& s, const std::string& program) {
  std::thread sender([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    kill(getpid(), SIGINT);
  });
  TextBytes bytes(program);
  const InputEnd end = s.interpreter.evaluate(bytes);
  sender.join();
  return end;
}

TEST(InterruptCatcher, ASigintStopsTheRunAndThePreviousActionComesBack) {
  std::signal(SIGINT, SIG_DFL);
  Session s;
  {
    InterruptCatcher catcher(s.interpreter);
    EXPECT_NE(sigint_handler(), SIG_DFL);
    const InputEnd end = evaluate_with_sigint(s, "1 2 [lax]salax [not run]p");
    EXPECT_TRUE(end.interrupted);
    EXPECT_FALSE(end.failed);
    // The interpreter took the flag down.
    EXPECT_EQ(interrupt_flag(), 0);
    EXPECT_EQ(s.output(), "calc: interrupted\n");
    // Stopped before the x, the loop's text is still on the stack; stopped
    // after it, at the next pass, it is not.
    EXPECT_TRUE(s.stack() == "[1 2]" || s.stack() == "[1 2 \"lax\"]") << s.stack();
  }
  EXPECT_EQ(sigint_handler(), SIG_DFL);
  // Without a catcher the interpreter looks at no flag: a raised flag is
  // not an interrupt.
  interrupt_flag() = 1;
  TextBytes bytes("3p");
  EXPECT_FALSE(s.interpreter.evaluate(bytes).interrupted);
  interrupt_flag() = 0;
  EXPECT_EQ(s.output(), "calc: interrupted\n3\n");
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
