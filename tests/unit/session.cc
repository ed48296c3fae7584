/*
 * Runs a text through the interpreter and shows the stack bottom first, with strings quoted but
 * not escaped and numbers in base 10 whatever the output base.
 */
#include "session.h"

namespace kelvo::testing {

Outcome Session::feed(std::string_view text) {
  TextBytes bytes(text);
  return interpreter.evaluate(bytes).outcome;
}

std::string Session::stack() const {
  std::string s = "[";
  for (std::size_t i = 0; i < state.stack.size(); ++i) {
    if (i > 0) s += ' ';
    const Value& v = state.stack[i];
    if (v.is_string()) {
      s += '"';
      s += v.text();
      s += '"';
    } else {
      s += v.number().to_text(10);
    }
  }
  s += ']';
  return s;
}

}  // namespace kelvo::testing
