// A calculator fed text the way the front end feeds it, with its output kept
// in memory and its stack shown in one line.
#ifndef KELVO_TESTS_UNIT_SESSION_H_
#define KELVO_TESTS_UNIT_SESSION_H_

#include <string>
#include <string_view>

#include "engine/interpreter.h"
#include "io/output_writer.h"
#include "state/state.h"

namespace kelvo {

/// What the tests may reach inside the interpreter: the token path can be
/// turned off, so that a program runs on the character path alone, and the
/// scanner can be driven directly.
class InterpreterProbe {
 public:
  static void use_tokens(Interpreter& i, bool on) { i.use_tokens_ = on; }
  static Scanner& scanner(Interpreter& i) { return i.scanner_; }
};

namespace testing {

/// Everything a later input could observe of an interpreter, in one line:
/// the stack, every register's levels, the parameters and what the scanner
/// holds open. Numbers show their scale (a huge one by hash), strings their
/// bytes escaped. Changes nothing.
std::string state_dump(const Interpreter& interpreter);

/// The stack bottom first, e.g. [2 3.0 "ab"].
std::string stack_text(const State& state);

/// state_dump, then the same once the input is finished: what the number
/// or string still open would push.
std::string state_dump_finished(Interpreter& interpreter);

class Session {
 public:
  /// `tokens` false: every character takes the character path.
  explicit Session(std::string name = "calc", bool tokens = true) : state(std::move(name), out) {
    InterpreterProbe::use_tokens(interpreter, tokens);
  }

  /// Evaluates `text` as one input. Returns how the input ended.
  Outcome feed(std::string_view text);

  /// Everything written so far, buffered or delivered.
  std::string output() const { return sink.text() + std::string(out.buffered()); }

  /// The stack bottom first, e.g. [2 3.0 "ab"].
  std::string stack() const { return stack_text(state); }

  const Scanner& scanner() const { return interpreter.scanner(); }

  StringSink sink;
  OutputWriter out{sink};
  State state;
  Interpreter interpreter{state};
};

}  // namespace testing
}  // namespace kelvo

#endif  // KELVO_TESTS_UNIT_SESSION_H_
