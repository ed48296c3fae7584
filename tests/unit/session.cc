#include "session.h"

namespace kelvo::testing {

Outcome Session::feed(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    char32_t c = b0;
    std::size_t len = 1;
    if (b0 >= 0xF0) {
      len = 4;
      c = b0 & 0x07;
    } else if (b0 >= 0xE0) {
      len = 3;
      c = b0 & 0x0F;
    } else if (b0 >= 0xC0) {
      len = 2;
      c = b0 & 0x1F;
    }
    for (std::size_t k = 1; k < len && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += len;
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
