#include "session.h"

#include "io/utf8.h"

namespace kelvo::testing {

Outcome Session::feed(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char32_t c = utf8_decode(text, i);
    Outcome o = interpreter.feed(c);
    if (o.kind == Outcome::RunMacro) o = interpreter.run_macro(o);
    if (o.kind == Outcome::Quit || o.kind == Outcome::QuitLevels) return o;
  }
  return Outcome{};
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
