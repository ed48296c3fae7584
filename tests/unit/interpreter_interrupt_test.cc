// An interrupt stops endless runs at the next place a run can go on for
// long, keeps the stack and registers, and lets the input go on.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "engine/interpreter.h"
#include "io/output_writer.h"
#include "number/format.h"
#include "session.h"
#include "state/state.h"

namespace kelvo {
namespace {

using testing::Session;

StopFlag flag{0};

// Evaluates `program` while another thread raises the flag after a while.
InputEnd evaluate_interrupted(Session& s, const std::string& program) {
  flag = 0;
  s.interpreter.set_interrupt_flag(&flag);
  std::thread raiser([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    flag = 1;
  });
  TextBytes bytes(program);
  InputEnd end = s.interpreter.evaluate(bytes);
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
    EXPECT_EQ(flag.load(), 0);  // taken
  }
}

TEST(Interrupt, KeepsTheStateAndLetsTheNextInputRun) {
  Session s;
  // Set up first: the flag stops a run at any command, so it must find
  // nothing but the loop to stop, however late it comes.
  s.feed("7sr 5 1 [1+ d0<a]sa");
  const InputEnd end = evaluate_interrupted(s, "lax 99p");
  ASSERT_TRUE(end.interrupted);
  ASSERT_EQ(s.state.depth(), 2u);  // the 5 and the counter, which had counted
  EXPECT_EQ(to_text(s.state.stack[0].number(), 10), "5");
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

// `?` raises the flag while it runs, as a Ctrl-C during a command would,
// and reads `line`: what the line and the program after it still hold is
// stopped at its next command.
class RaisingLines final : public LineReader {
 public:
  explicit RaisingLines(std::string line) : line_(std::move(line)) {}
  std::optional<std::string> read_line(std::string& line) override {
    flag = 1;
    line += line_;
    return std::nullopt;
  }

 private:
  std::string line_;
};

TEST(Interrupt, StopsBeforeTheNextCommandWhereverCommandsRun) {
  const struct {
    const char* program;
    const char* line;  // what `?` reads
    const char* output;
  } cases[] = {
      {"1p ? 2p 3p", "", "1\ncalc: interrupted\n"},         // typed commands
      {"1p ?#c\n2p", "", "1\ncalc: interrupted\n"},         // after a comment
      {"1p ? 2 3+p", "", "1\ncalc: interrupted\n"},         // a number joined
      {"[1p ? 2p]x 3p", "", "1\ncalc: interrupted\n"},      // a macro's tokens
      {"[#c\n1p ? 2p]x 3p", "", "1\ncalc: interrupted\n"},  // a macro's characters
      {"?", "5p\n", "calc: interrupted\n"},                 // the line itself
      {"[1+ d p d3=b d9>a]sa [?]sb 0 lax", "", "1\n2\n3\ncalc: interrupted\n"},  // a loop
      {"[1+ d p d3=b d9>a]sa [[?]x]sb 0 lax", "", "1\n2\n3\ncalc: interrupted\n"},
      {"7 1p ?s ", "", "1\ncalc: interrupted\n"},  // a blank that names a register
  };
  for (const bool tokens : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.program) + (tokens ? " (tokens)" : " (characters)"));
      Session s("calc", tokens);
      RaisingLines lines(c.line);
      s.state.line_reader = &lines;
      flag = 0;
      s.interpreter.set_interrupt_flag(&flag);
      const std::string program = c.program;
      TextBytes bytes(program);
      const InputEnd end = s.interpreter.evaluate(bytes);
      EXPECT_TRUE(end.interrupted);
      EXPECT_EQ(s.output(), c.output);
      EXPECT_EQ(flag.load(), 0);  // taken
      EXPECT_TRUE(s.scanner().clean());
    }
  }
}

TEST(Interrupt, NothingLeftToRunIsNotInterrupted) {
  // The command under way was the last: nothing is stopped, nothing said,
  // and the flag is left for whoever reads next (the line editor clears it).
  for (const char* program :
       {"1p ?", "1p ?  \n\n", "[1p ?]x", "[1p ? ]x \t", "1p ?#c", "1p ?# 2p\n", "[1p ?#c\n]x"}) {
    SCOPED_TRACE(program);
    Session s;
    RaisingLines lines("");
    s.state.line_reader = &lines;
    flag = 0;
    s.interpreter.set_interrupt_flag(&flag);
    TextBytes bytes(program);
    EXPECT_FALSE(s.interpreter.evaluate(bytes).interrupted);
    EXPECT_EQ(s.output(), "1\n");
    EXPECT_EQ(flag.load(), 1);
  }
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
  InterpreterProbe::use_tokens(interpreter, use_tokens);
  flag = 0;
  interpreter.set_interrupt_flag(&flag);
  TextBytes bytes(c.program);
  const InputEnd end = interpreter.evaluate(bytes);
  out.flush();
  EXPECT_EQ(end.interrupted, c.interrupted);
  EXPECT_EQ(sink.text, c.output);
  // Stopped, the flag is taken down; otherwise it is left for the line
  // editor, which takes it down before the next line is read.
  EXPECT_EQ(flag.load(), c.interrupted ? 0 : 1);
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
