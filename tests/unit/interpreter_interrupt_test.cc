// An interrupt stops endless runs at the next place a run can go on for
// long, keeps the stack and registers, and lets the input go on.
#include <gtest/gtest.h>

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

volatile std::sig_atomic_t flag = 0;

// Evaluates `program` while another thread raises the flag after a while.
InputEnd evaluate_interrupted(Session& s, const std::string& program) {
  flag = 0;
  s.interpreter.set_interrupt_flag(&flag);
  std::thread raiser([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    flag = 1;
  });
  TextBytes bytes(program);
  const InputEnd end = s.interpreter.evaluate(bytes);
  raiser.join();
  return end;
}

TEST(Interrupt, StopsEndlessLoopsOfEveryKind) {
  const char* const programs[] = {
      "[lax]salax",           // a tail call through x
      "1 [1+ d0<a]sa lax",    // the fused comparison calling itself
      "[#c\nlax]salax",       // on the character path
      "[[lbx]sb lbx]sa lax",  // a loop nested in a macro
  };
  for (const char* program : programs) {
    SCOPED_TRACE(program);
    Session s;
    const InputEnd end = evaluate_interrupted(s, program);
    EXPECT_TRUE(end.interrupted);
    EXPECT_FALSE(end.failed);
    EXPECT_EQ(end.outcome.kind, Outcome::Continue);
    EXPECT_EQ(s.output(), "calc: interrupted\n");
    EXPECT_EQ(flag, 0);  // taken
  }
}

TEST(Interrupt, KeepsTheStateAndLetsTheNextInputRun) {
  Session s;
  const InputEnd end = evaluate_interrupted(s, "7sr 5 1 [1+ d0<a]sa lax 99p");
  ASSERT_TRUE(end.interrupted);
  ASSERT_EQ(s.state.depth(), 2u);  // the 5 and the counter, which had counted
  EXPECT_EQ(s.state.stack[0].number().to_text(10), "5");
  EXPECT_GT(Number::compare(s.state.stack[1].number(), Number::from_u32(1)), 0);
  TextBytes next("lr p z p");
  EXPECT_FALSE(s.interpreter.evaluate(next).interrupted);
  EXPECT_EQ(s.output(), "calc: interrupted\n7\n3\n");  // the rest of the line was dropped
}

TEST(Interrupt, AHalfTypedNumberOrStringIsDropped) {
  Session s;
  flag = 1;
  s.interpreter.set_interrupt_flag(&flag);
  TextBytes bytes("12");
  EXPECT_TRUE(s.interpreter.evaluate(bytes).interrupted);
  flag = 0;
  s.feed("[ab");
  flag = 1;
  TextBytes more("c");
  EXPECT_TRUE(s.interpreter.evaluate(more).interrupted);
  EXPECT_TRUE(s.scanner().clean());
  s.feed("5p");
  EXPECT_EQ(s.output(), "calc: interrupted\ncalc: interrupted\n5\n");
}

// A command under way when Ctrl-C comes: the first line printed arrives with
// the flag raised, as if the key had been pressed while it was written.
class RaisingSink final : public Sink {
 public:
  std::optional<std::string> deliver(std::string_view first, std::string_view second) override {
    if (text.empty()) flag = 1;
    text.append(first);
    text.append(second);
    return std::nullopt;
  }
  std::string text;
};

struct Stopped {
  const char* program;
  const char* output;  // on both paths
  bool interrupted;
};

void expect_stopped_as(const Stopped& c, bool use_tokens) {
  SCOPED_TRACE(std::string(c.program) + (use_tokens ? " (tokens)" : " (characters)"));
  RaisingSink sink;
  OutputWriter out(sink);
  State state("calc", out);
  Interpreter interpreter(state);
  interpreter.use_tokens = use_tokens;
  flag = 0;
  interpreter.set_interrupt_flag(&flag);
  TextBytes bytes(c.program);
  const InputEnd end = interpreter.evaluate(bytes);
  out.flush();
  EXPECT_EQ(end.interrupted, c.interrupted);
  EXPECT_EQ(sink.text, c.output);
  // Stopped, the flag is taken down; otherwise it is left for the line
  // editor, which takes it down before the next line is read.
  EXPECT_EQ(flag, c.interrupted ? 0 : 1);
}

TEST(Interrupt, StopsBeforeTheNextCommandWhereverItRuns) {
  const Stopped cases[] = {
      // The operation under way ends; the next command of the line does not
      // run, whether on the general path or a product or a quotient.
      {"[go]p [after]p", "go\ncalc: interrupted\n", true},
      {"2 [go]p 3*p", "go\ncalc: interrupted\n", true},
      {"6 [go]p 3/p", "go\ncalc: interrupted\n", true},
      {"[go]p 1 2+ 9 9 *p", "go\ncalc: interrupted\n", true},
      // In a macro, nested or not, and in one that a comparison calls.
      {"[[go]p [after]p]x [after line]p", "go\ncalc: interrupted\n", true},
      {"[[[go]p [inner]p]x [outer]p]x", "go\ncalc: interrupted\n", true},
      {"[[go]p [in b]p]sb [[go]p 1 1=b]x", "go\ncalc: interrupted\n", true},
      {"[[in a]p]sa [go]p 1 1=a", "go\ncalc: interrupted\n", true},
      // A loop's next pass.
      {"[[go]p 1 1=a]sa lax", "go\ncalc: interrupted\n", true},
      // On a macro's character path: a comment in it.
      {"[[go]p #c\n[after]p]x", "go\ncalc: interrupted\n", true},
      // Nothing was left to stop: the last command ran to its end, and no
      // "interrupted" is written.
      {"[done]p", "done\n", false},
      {"[done]p  \n", "done\n", false},
      {"[[done]p]x", "done\n", false},
      {"[[done]p \n]x \n", "done\n", false},
  };
  for (const Stopped& c : cases) {
    expect_stopped_as(c, true);
    expect_stopped_as(c, false);
  }
}

TEST(Interrupt, NoFlagNoInterrupt) {
  Session s;
  TextBytes bytes("1 2+p");
  const InputEnd end = s.interpreter.evaluate(bytes);
  EXPECT_FALSE(end.interrupted);
  EXPECT_EQ(s.output(), "3\n");
}

}  // namespace
}  // namespace kelvo
