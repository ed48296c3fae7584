// An interrupt stops endless runs at the next place a run can go on for
// long, keeps the stack and registers, and lets the input go on.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "engine/interpreter.h"
#include "session.h"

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

TEST(Interrupt, NoFlagNoInterrupt) {
  Session s;
  TextBytes bytes("1 2+p");
  const InputEnd end = s.interpreter.evaluate(bytes);
  EXPECT_FALSE(end.interrupted);
  EXPECT_EQ(s.output(), "3\n");
}

}  // namespace
}  // namespace kelvo
