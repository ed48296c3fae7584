// p n f P: writing stack values.
#include "lib/printing.h"

#include <string>

#include "lib/commands.h"
#include "number/limits.h"

namespace kelvo {

namespace {

constexpr std::string_view kBaseTooLarge = "output base above 36 is not supported";

// The value's text and a line feed, as one write.
std::string line_of(const Value& v, std::uint32_t base) {
  std::string text = v.is_string() ? std::string(v.text()) : v.number().to_text(base);
  text += '\n';
  return text;
}

}  // namespace

std::optional<std::string_view> print_refusal(const Value& v, std::uint32_t base) {
  if (v.is_string()) return std::nullopt;
  if (base > kMaxTextBase) return kBaseTooLarge;
  return limits::check_text(v.number(), base);
}

void print_value(const Value& v, std::uint32_t base, OutputWriter& out) {
  if (v.is_string()) {
    out.write(v.text());
  } else {
    out.write(v.number().to_text(base));
  }
}

namespace commands {

Result<Outcome> print_top(Calculator& calc, OutputWriter& out) {
  const Value* top = calc.peek(0);
  if (top == nullptr) return Error{"stack empty"};
  if (auto refused = print_refusal(*top, calc.output_base)) return Error{std::string(*refused)};
  out.write(line_of(*top, calc.output_base));
  return Outcome{};
}

// A refused value stays on the stack, so nothing is lost.
Result<Outcome> print_pop(Calculator& calc, OutputWriter& out) {
  if (calc.depth() == 0) return Error{"stack empty"};
  if (auto refused = print_refusal(calc.stack.back(), calc.output_base)) {
    return Error{std::string(*refused)};
  }
  Value v = std::move(calc.stack.back());
  calc.stack.pop_back();
  print_value(v, calc.output_base, out);
  return Outcome{};
}

// A value that cannot be printed gets its error line in its place; the
// others are printed as usual.
Result<Outcome> print_stack(Calculator& calc, OutputWriter& out) {
  for (std::size_t i = calc.depth(); i-- > 0;) {
    const Value& v = calc.stack[i];
    if (auto refused = print_refusal(v, calc.output_base)) {
      calc.report_error(out, *refused);
      continue;
    }
    out.write(line_of(v, calc.output_base));
  }
  return Outcome{};
}

// Strings as their bytes; numbers as characters U+0000 to U+00FF, each in
// UTF-8 and each its own write.
Result<Outcome> print_raw(Calculator& calc, OutputWriter& out) {
  if (calc.depth() == 0) return Error{"stack empty"};
  const Value& top = calc.stack.back();
  if (top.is_string()) {
    out.write(top.text());
    calc.stack.pop_back();
    return Outcome{};
  }
  const Number& n = top.number();
  if (!n.is_zero()) {
    if (auto refused = limits::check_divide(n, Number::from_u32(256), calc.scale)) {
      return Error{std::string(*refused)};
    }
  }
  const std::string codes = n.base256_codes(calc.scale);
  calc.stack.pop_back();
  for (const char c : codes) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x80) {
      out.write(std::string_view(&c, 1));
    } else {
      const char utf8[2] = {static_cast<char>(0xC0 | (code >> 6)),
                            static_cast<char>(0x80 | (code & 0x3F))};
      out.write(std::string_view(utf8, 2));
    }
  }
  return Outcome{};
}

}  // namespace commands
}  // namespace kelvo
