/*
 * Renders a calculator's state as one line of text, so that tests can compare two runs as plain
 * strings. state_dump walks the stack, the registers, the parameters and the scanner, passing
 * values through show, while stack_text gives a shorter form of the stack alone. Session::feed
 * supplies the input that changes that state.
 */
#include "session.h"

#include <cstdint>

#include "number/format.h"

namespace kelvo::testing {

namespace {

std::string show(const Value& v) {
  if (v.is_string()) {
    std::string s = "\"";
    for (const char c : v.text()) {
      // Without the cast, a byte such as 0xC3 would be negative where char is signed, instead of
      // 195.
      const auto b = static_cast<unsigned char>(c);
      if (b >= 0x20 && b < 0x7F && c != '\\') {
        s += c;
      } else {
        s += "\\x";
        s += std::to_string(b);
      }
    }
    s += '"';
    return s;
  }
  const Number& n = v.number();
  std::string s;
  // Past 10,000 fraction digits a number is shown by hash, shift and sign, which avoids writing
  // out its digits.
  if (n.shift() > 10000) {
    s += 'h';
    s += std::to_string(n.hash());
    s += '/';
    s += std::to_string(n.shift());
    s += '/';
    s += std::to_string(n.sign());
    return s;
  }
  s += to_text(n, 10);
  s += '/';
  s += std::to_string(n.shift());
  return s;
}

// " name=value".
void add_field(std::string& s, const char* name, const std::string& value) {
  s += ' ';
  s += name;
  s += '=';
  s += value;
}

void add_field(std::string& s, const char* name, std::uint32_t value) {
  add_field(s, name, std::to_string(value));
}

}  // namespace

std::string state_dump(const Interpreter& interpreter) {
  const State& c = interpreter.state();
  const Scanner& sc = interpreter.scanner();
  std::string s = "stack=";
  for (const Value& v : c.stack) {
    s += show(v);
    s += ' ';
  }
  for (unsigned r = 0; r < 256; ++r) {
    const auto& levels = c.registers[r].levels;
    if (levels.empty()) continue;
    // Each level gives its value or "-", then the size of its array: no value and two elements
    // read as "-#2,". The elements themselves are not shown.
    std::string shown;
    for (const RegisterLevel& level : levels) {
      shown += level.value ? show(*level.value) : "-";
      shown += '#';
      shown += std::to_string(level.array.size());
      shown += ',';
    }
    std::string label = "r";
    label += std::to_string(r);
    add_field(s, label.c_str(), shown);
  }
  add_field(s, "k", c.scale);
  add_field(s, "i", c.input_base);
  add_field(s, "o", c.output_base);
  add_field(s, "pending", static_cast<std::uint32_t>(sc.pending()));
  add_field(s, "comment", sc.in_comment());
  add_field(s, "depth", sc.bracket_depth());
  add_field(s, "buffer", show(Value::string(sc.string_buffer())));
  add_field(s, "negate", sc.negate_next());
  add_field(s, "idle", sc.entry().idle());
  add_field(s, "value", sc.entry().has_value());
  add_field(s, "point", sc.entry().has_point());
  add_field(s, "sign", sc.entry().negative());
  return s;
}

// The first dump has to come before finish_input, which changes the interpreter and is not undone
// afterwards.
std::string state_dump_finished(Interpreter& interpreter) {
  std::string s = state_dump(interpreter);
  interpreter.finish_input();
  s += " then ";
  s += state_dump(interpreter);
  return s;
}

// TextBytes keeps a view of the text, which is enough because evaluation ends before this returns.
// The interpreter lives on between calls, so a string opened by one input can be closed by the
// next.
Outcome Session::feed(std::string_view text) {
  TextBytes bytes(text);
  return interpreter.evaluate(bytes).outcome;
}

std::string stack_text(const State& state) {
  std::string s = "[";
  for (std::size_t i = 0; i < state.stack.size(); ++i) {
    if (i > 0) s += ' ';
    const Value& v = state.stack[i];
    if (v.is_string()) {
      s += '"';
      s += v.text();
      s += '"';
    } else {
      s += to_text(v.number(), 10);
    }
  }
  s += ']';
  return s;
}

}  // namespace kelvo::testing
