#include "session.h"

#include "lib/utf8.h"

namespace kelvo::testing {

Outcome Session::feed(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char32_t c = utf8_decode(text, i);
    Result<Outcome> r = calc.process_char(c, out);
    if (!r.ok()) {
      calc.report_error(out, r.error().message);
      continue;
    }
    Outcome o = std::move(r.value());
    if (o.kind == Outcome::RunMacro) o = calc.run_macro(o, out);
    if (o.kind == Outcome::Quit || o.kind == Outcome::QuitLevels) return o;
  }
  return Outcome{};
}

std::string Session::stack() const {
  std::string s = "[";
  for (std::size_t i = 0; i < calc.stack.size(); ++i) {
    if (i > 0) s += ' ';
    const Value& v = calc.stack[i];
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
