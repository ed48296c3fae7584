// Stopping a calculator's run: interrupt() from another thread or a signal
// handler, the step limit and the memory limit; each stop leaves the state
// as the run left it, and the calculator takes further text.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/interpreter.h"
#include "io/output_writer.h"
#include "kelvo/kelvo.h"
#include "number/format.h"
#include "session.h"

namespace kelvo {
namespace {

// The errors a calculator reported, by code.
struct Errors {
  std::vector<ErrorCode> codes;
  std::vector<std::string> texts;
  void watch(Embedded& calc) {
    calc.set_error_handler([this](const Error& e) {
      codes.push_back(e.code);
      texts.push_back(e.text);
    });
  }
};

std::vector<std::string> texts_of(const std::vector<StackItem>& items) {
  std::vector<std::string> texts;
  texts.reserve(items.size());
  for (const StackItem& item : items) texts.push_back(item.text);
  return texts;
}

void expect_stopped(const FeedResult& r, ErrorCode why) {
  EXPECT_EQ(r.end, FeedEnd::Stopped);
  ASSERT_TRUE(r.stop.has_value());
  EXPECT_EQ(*r.stop, why);
}

// The calculator goes on after a stop, with the text that follows starting
// afresh and the state kept.
void expect_usable(Embedded& calc) {
  const std::size_t depth = calc.depth();
  const FeedResult r = calc.feed("1 2+n");
  EXPECT_EQ(r.end, FeedEnd::Done);
  EXPECT_FALSE(r.stop.has_value());
  EXPECT_EQ(calc.depth(), depth);
}

TEST(EmbeddedStop, InterruptFromAnotherThreadStopsAnEndlessLoop) {
  std::mutex mutex;
  std::condition_variable seen;
  std::string output;
  Embedded calc([&](std::string_view bytes) {
    const std::lock_guard<std::mutex> lock(mutex);
    output.append(bytes);
    seen.notify_all();
  });
  Errors errors;
  errors.watch(calc);
  std::thread stopper([&] {
    std::unique_lock<std::mutex> lock(mutex);
    // The loop has started once the line before it is out.
    if (seen.wait_for(lock, std::chrono::seconds(60),
                      [&] { return output.find("go\n") != std::string::npos; })) {
      calc.interrupt();
    }
  });
  const FeedResult r = calc.feed("[go]p [lax]salax 8");
  stopper.join();
  expect_stopped(r, ErrorCode::Interrupted);
  EXPECT_EQ(r.errors, 1u);
  EXPECT_EQ(errors.codes, std::vector<ErrorCode>{ErrorCode::Interrupted});
  EXPECT_EQ(errors.texts, std::vector<std::string>{"interrupted"});
  // Stopped in the loop, with its text loaded or not; the 8 was dropped.
  const std::vector<StackItem> stack = calc.stack();
  ASSERT_GE(stack.size(), 1u);
  ASSERT_LE(stack.size(), 2u);
  EXPECT_EQ(stack.back(), (StackItem{true, "go"}));
  if (stack.size() == 2) {
    EXPECT_EQ(stack.front(), (StackItem{true, "lax"}));
  }
  output.clear();
  expect_usable(calc);
  EXPECT_EQ(output, "3");
}

Embedded* signalled = nullptr;
extern "C" void interrupt_on_signal(int) { signalled->interrupt(); }

TEST(EmbeddedStop, InterruptFromASignalHandler) {
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = interrupt_on_signal;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
  std::string output;
  // The signal comes while the first line is delivered, as it would come
  // from outside in the middle of a command.
  Embedded calc([&](std::string_view bytes) {
    output.append(bytes);
    if (output == "go\n") std::raise(SIGUSR1);
  });
  signalled = &calc;
  const FeedResult r = calc.feed("[go]p [after]p");
  ::sigaction(SIGUSR1, &previous, nullptr);
  signalled = nullptr;
  expect_stopped(r, ErrorCode::Interrupted);
  EXPECT_EQ(output, "go\nkelvo: interrupted\n");
  expect_usable(calc);
}

TEST(EmbeddedStop, AnInterruptWithNothingRunningStopsTheNextRun) {
  Embedded calc;
  calc.interrupt();
  expect_stopped(calc.feed("1 2+p"), ErrorCode::Interrupted);
  EXPECT_EQ(calc.take_output(), "kelvo: interrupted\n");
  expect_usable(calc);
}

// Exactly `limit` commands run: the stack after, top first, on both of the
// interpreter's paths (a fused token runs the parts its steps cover).
struct StepCase {
  const char* program;
  std::uint64_t limit;
  std::vector<std::string> stack;
  bool stopped;
};

std::vector<StepCase> step_cases() {
  return {
      {"1 2+3*4-", 3, {"5"}, false},
      {"1 2+3*4-", 2, {"4", "9"}, true},  // the 4 typed before the third command
      {"1 2+3*4-", 1, {"3", "3"}, true},
      {"[]sa 7 d5<a", 3, {"7"}, false},  // d and the comparison: two
      {"[]sa 7 d5<a", 2, {"5", "7", "7"}, true},
      {"[]sa 7 d5<a", 1, {"7"}, true},
      {"3sa la2>b", 2, {"2", "3"}, true},
      {"3sa la2>b", 1, {}, true},
      // A loop: sa la x, then 1+ and d10>a on each pass.
      {"0[1+d10>a]salax", 30, {"1", "9"}, true},
      {"0[1+d10>a]salax", 31, {"10"}, true},
      {"0[1+d10>a]salax", 33, {"10"}, false},
      // Characters the tokens leave to the character path count alike.
      {"[#c\n1+d10>a]sa 0lax", 30, {"1", "9"}, true},
  };
}

TEST(EmbeddedStop, TheStepLimitRunsExactlyThatManyCommands) {
  for (const StepCase& c : step_cases()) {
    SCOPED_TRACE(std::string(c.program) + " limit " + std::to_string(c.limit));
    Embedded calc;
    Errors errors;
    errors.watch(calc);
    calc.set_step_limit(c.limit);
    const FeedResult r = calc.feed(c.program);
    if (c.stopped) {
      expect_stopped(r, ErrorCode::StepLimit);
      EXPECT_EQ(errors.codes.back(), ErrorCode::StepLimit);
      EXPECT_EQ(errors.texts.back(), "step limit reached");
    } else {
      EXPECT_EQ(r.end, FeedEnd::Done);
    }
    EXPECT_EQ(texts_of(calc.stack()), c.stack);
  }
}

TEST(InterpreterStop, TheStepLimitCountsAlikeOnBothPaths) {
  for (const bool tokens : {true, false}) {
    for (const StepCase& c : step_cases()) {
      SCOPED_TRACE(std::string(c.program) + (tokens ? " (tokens)" : " (characters)"));
      testing::Session s("calc", tokens);
      s.interpreter.set_limits({c.limit, 0});
      TextBytes bytes(c.program);
      const InputEnd end = s.interpreter.evaluate(bytes);
      EXPECT_EQ(end.interrupted, c.stopped);
      if (c.stopped) {
        EXPECT_EQ(end.stop, ErrorKind::StepLimit);
      }
      std::vector<std::string> stack;
      for (auto it = s.state.stack.rbegin(); it != s.state.stack.rend(); ++it) {
        stack.push_back(to_text(it->number(), 10));
      }
      EXPECT_EQ(stack, c.stack);
      EXPECT_TRUE(s.scanner().clean());
    }
  }
}

TEST(EmbeddedStop, EachFeedHasTheWholeStepLimitAndZeroLiftsIt) {
  Embedded calc;
  calc.set_step_limit(100);
  for (int i = 0; i < 3; ++i) {
    expect_stopped(calc.feed("[lax]salax"), ErrorCode::StepLimit);
    EXPECT_EQ(calc.feed("0 [1+d30>a]salax p").end, FeedEnd::Done);  // 94 steps
  }
  calc.set_step_limit(0);
  EXPECT_EQ(calc.feed("0 [1+d1000>a]salax p").end, FeedEnd::Done);
  EXPECT_EQ(calc.take_output(),
            "kelvo: step limit reached\n30\nkelvo: step limit reached\n30\n"
            "kelvo: step limit reached\n30\n1000\n");
}

TEST(EmbeddedStop, LongNumbersCountStepsForTheirWork) {
  // A modular power with a 4096-bit exponent and modulus: thousands of
  // steps of work, refused before it starts, the operands kept.
  Embedded calc;
  Errors errors;
  errors.watch(calc);
  calc.set_step_limit(1000);
  const FeedResult r = calc.feed("3 2 4096^ d1+ |");
  expect_stopped(r, ErrorCode::StepLimit);
  EXPECT_EQ(errors.codes, std::vector<ErrorCode>{ErrorCode::StepLimit});
  EXPECT_EQ(calc.depth(), 3u);
  calc.set_step_limit(0);
  EXPECT_EQ(calc.feed("|").end, FeedEnd::Done);
  EXPECT_EQ(calc.depth(), 1u);
}

TEST(EmbeddedStop, TheMemoryLimitStopsAGrowingStack) {
  constexpr std::size_t kLimit = std::size_t{1} << 20;
  const char* const programs[] = {
      "1[dlax]salax",                   // the stack
      "0si [li d:a li1+si lax]salax",   // an array
      "[1Sb lax]salax",                 // register levels
      "[[abcdefghijklmnop]dlax]salax",  // strings
      "2 200^ [d lax]salax",            // a long number's copies
  };
  for (const char* program : programs) {
    SCOPED_TRACE(program);
    Embedded calc;
    Errors errors;
    errors.watch(calc);
    calc.set_memory_limit(kLimit);
    const auto start = std::chrono::steady_clock::now();
    const FeedResult r = calc.feed(program);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    expect_stopped(r, ErrorCode::MemoryLimit);
    EXPECT_EQ(errors.codes, std::vector<ErrorCode>{ErrorCode::MemoryLimit});
    EXPECT_EQ(errors.texts, std::vector<std::string>{"memory limit reached"});
    // A command that adds nothing still runs past the limit.
    EXPECT_EQ(calc.feed("c").end, FeedEnd::Done);
    EXPECT_EQ(calc.depth(), 0u);
    calc.set_memory_limit(0);
    expect_usable(calc);
  }
}

TEST(EmbeddedStop, TheMemoryLimitRefusesAHugeResultBeforeItIsMade) {
  Embedded calc;
  Errors errors;
  errors.watch(calc);
  calc.set_memory_limit(std::size_t{10} << 20);
  const auto start = std::chrono::steady_clock::now();
  const FeedResult r = calc.feed("2 99999999^ [after]p");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  expect_stopped(r, ErrorCode::MemoryLimit);
  EXPECT_EQ(errors.codes, std::vector<ErrorCode>{ErrorCode::MemoryLimit});
  EXPECT_EQ(texts_of(calc.stack()), (std::vector<std::string>{"99999999", "2"}));
  // A result within the limit is made.
  EXPECT_EQ(calc.feed("c 2 999999^").end, FeedEnd::Done);
  EXPECT_EQ(calc.top()->text().size(), 301030u);
  // The last command of the text refused: the feed ends stopped all the same
  // and the next one starts clean.
  expect_stopped(calc.feed("2 99999999^"), ErrorCode::MemoryLimit);
  EXPECT_EQ(calc.feed("c").end, FeedEnd::Done);
  calc.set_memory_limit(0);
  expect_usable(calc);
}

}  // namespace
}  // namespace kelvo
