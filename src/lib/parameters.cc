// k K i I o O: scale, input base and output base. The setting commands always
// remove their value, also when they refuse it.
#include <string_view>

#include "lib/commands.h"

namespace kelvo::commands {

namespace {

constexpr std::string_view kScaleRange = "scale must be a nonnegative number";
constexpr std::string_view kScaleOverflow = "error interpreting scale (overflow?)";
constexpr std::string_view kOutputBaseRange = "output base must be a number greater than 1";
constexpr std::string_view kOutputBaseOverflow = "error interpreting output base (overflow?)";
constexpr std::string_view kInputBaseRange =
    "input base must be a number between 2 and 16 (inclusive)";

Error error(std::string_view message) { return Error{std::string(message)}; }

// The message for a value whose integer part is not a u32: negative but
// within i32 is a range error, anything wider an overflow.
Error out_of_range(const Number& n, std::string_view range, std::string_view overflow) {
  return error(n.to_i32() ? range : overflow);
}

}  // namespace

Result<Outcome> set_scale(Calculator& calc, OutputWriter&) {
  auto v = calc.pop();
  if (!v.ok()) return v.error();
  if (!v.value().is_number()) return error(kScaleRange);
  const Number& n = v.value().number();
  const auto u = n.to_u32();
  if (!u) return out_of_range(n, kScaleRange, kScaleOverflow);
  calc.scale = *u;
  return Outcome{};
}

Result<Outcome> push_scale(Calculator& calc, OutputWriter&) {
  calc.push(Number::from_u32(calc.scale));
  return Outcome{};
}

Result<Outcome> set_input_base(Calculator& calc, OutputWriter&) {
  auto v = calc.pop();
  if (!v.ok()) return v.error();
  if (!v.value().is_number()) return error(kInputBaseRange);
  const auto u = v.value().number().to_u32();
  if (!u || *u < 2 || *u > 16) return error(kInputBaseRange);
  calc.input_base = *u;
  return Outcome{};
}

Result<Outcome> push_input_base(Calculator& calc, OutputWriter&) {
  calc.push(Number::from_u32(calc.input_base));
  return Outcome{};
}

Result<Outcome> set_output_base(Calculator& calc, OutputWriter&) {
  auto v = calc.pop();
  if (!v.ok()) return v.error();
  if (!v.value().is_number()) return error(kOutputBaseRange);
  const Number& n = v.value().number();
  const auto u = n.to_u32();
  if (!u) return out_of_range(n, kOutputBaseRange, kOutputBaseOverflow);
  if (*u < 2) return error(kOutputBaseRange);
  calc.output_base = *u;
  return Outcome{};
}

Result<Outcome> push_output_base(Calculator& calc, OutputWriter&) {
  calc.push(Number::from_u32(calc.output_base));
  return Outcome{};
}

}  // namespace kelvo::commands
