#include "commands/printing.h"

#include <string>

#include "io/utf8.h"
#include "number/format.h"
#include "number/limits.h"

namespace kelvo {

namespace {

// A string as its bytes, a number as its text in `base`, and a line feed
// when asked, as one write.
void write_value(const Value& v, std::uint32_t base, OutputWriter& out, bool line_feed) {
  if (v.is_string() && !line_feed) {
    out.write(v.text());
    return;
  }
  std::string text = v.is_string() ? std::string(v.text()) : to_text(v.number(), base);
  if (line_feed) text += '\n';
  out.write(text);
}

}  // namespace

std::optional<Diagnostic> print_refusal(const Value& v, std::uint32_t base) {
  if (v.is_string()) return std::nullopt;
  if (base > kMaxTextBase) return Diagnostic{ErrorKind::BaseTooLarge, kMaxTextBase, {}};
  if (const limits::Refusal refused = limits::check_text(v.number(), base)) {
    return Diagnostic{*refused, 0, {}};
  }
  return std::nullopt;
}

namespace commands {

Outcome print_top(State& s) {
  const Value* top = s.peek(0);
  if (top == nullptr) return fail(s, ErrorKind::StackEmpty);
  if (auto refused = print_refusal(*top, s.output_base)) return fail(s, *refused);
  write_value(*top, s.output_base, s.out, true);
  return {};
}

// A refused value stays on the stack, so nothing is lost.
Outcome print_pop(State& s) {
  if (s.depth() == 0) return fail(s, ErrorKind::StackEmpty);
  if (auto refused = print_refusal(s.stack.back(), s.output_base)) return fail(s, *refused);
  const Value v = s.take_top();
  write_value(v, s.output_base, s.out, false);
  return {};
}

// A value that cannot be printed gets its error line in its place; the
// others are printed as usual.
Outcome print_stack(State& s) {
  for (std::size_t i = s.depth(); i-- > 0;) {
    const Value& v = s.stack[i];
    if (auto refused = print_refusal(v, s.output_base)) {
      s.reporter.report(*refused);
      continue;
    }
    write_value(v, s.output_base, s.out, true);
  }
  return {};
}

// Strings as their bytes; numbers as characters U+0000 to U+00FF, each in
// UTF-8 and each its own write.
Outcome print_raw(State& s) {
  if (s.depth() == 0) return fail(s, ErrorKind::StackEmpty);
  const Value& top = s.stack.back();
  if (top.is_string()) {
    s.out.write(top.text());
    s.pop();
    return {};
  }
  const Number& n = top.number();
  if (!n.is_zero()) {
    if (auto refused = limits::check_divide(n, Number::from_u32(256), s.scale)) {
      return fail(s, *refused);
    }
  }
  const std::string codes = base256_codes(n, s.scale);
  s.pop();
  std::string utf8;
  for (const char c : codes) {
    utf8.clear();
    append_utf8(utf8, static_cast<unsigned char>(c));
    s.out.write(utf8);
  }
  return {};
}

}  // namespace commands
}  // namespace kelvo
