// p n f P: writing stack values.
#include "lib/commands.h"
#include "lib/printing.h"

namespace kelvo {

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
  std::string text = top->is_string() ? std::string(top->text()) : top->number().to_text(calc.output_base);
  text += '\n';
  out.write(text);
  return Outcome{};
}

Result<Outcome> print_pop(Calculator& calc, OutputWriter& out) {
  if (calc.depth() == 0) return Error{"stack empty"};
  Value v = std::move(calc.stack.back());
  calc.stack.pop_back();
  print_value(v, calc.output_base, out);
  return Outcome{};
}

Result<Outcome> print_stack(Calculator& calc, OutputWriter& out) {
  for (std::size_t i = calc.depth(); i-- > 0;) {
    const Value& v = calc.stack[i];
    std::string text = v.is_string() ? std::string(v.text()) : v.number().to_text(calc.output_base);
    text += '\n';
    out.write(text);
  }
  return Outcome{};
}

}  // namespace commands
}  // namespace kelvo
