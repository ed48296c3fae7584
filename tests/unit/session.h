// A calculator fed text the way the front end feeds it, with its output kept
// in memory and its stack shown in one line.
#ifndef KELVO_TESTS_UNIT_SESSION_H_
#define KELVO_TESTS_UNIT_SESSION_H_

#include <string>
#include <string_view>

#include "engine/interpreter.h"
#include "io/output_writer.h"
#include "state/state.h"

namespace kelvo::testing {

class Session {
 public:
  explicit Session(std::string name = "calc") : state(std::move(name), out) {}

  /// Feeds `text` character by character (UTF-8) through the character path
  /// and the macro runner. Returns how the input ended.
  Outcome feed(std::string_view text);

  /// Everything written so far, buffered or delivered.
  std::string output() const { return sink.text() + std::string(out.buffered()); }

  /// The stack bottom first, e.g. [2 3.0 "ab"].
  std::string stack() const;

  Scanner& scanner() { return interpreter.scanner(); }

  StringSink sink;
  OutputWriter out{sink};
  State state;
  Interpreter interpreter{state};
};

}  // namespace kelvo::testing

#endif  // KELVO_TESTS_UNIT_SESSION_H_
