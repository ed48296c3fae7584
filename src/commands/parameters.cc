// The setting commands always remove their value, also when they refuse it.
#include "commands/parameters.h"

#include <cstdint>
#include <optional>

namespace kelvo::commands {

namespace {

// The top, removed, as a u32; none when it is not one, with its error
// reported: `range` for a string or a negative value within i32, `overflow`
// for anything wider.
std::optional<std::uint32_t> take_u32(State& s, ErrorKind range, ErrorKind overflow) {
  if (s.depth() == 0) {
    fail(s, ErrorKind::StackEmpty);
    return std::nullopt;
  }
  const Value v = s.take_top();
  if (!v.is_number()) {
    fail(s, range);
    return std::nullopt;
  }
  const auto u = v.number().to_u32();
  if (!u) fail(s, v.number().to_i32() ? range : overflow);
  return u;
}

}  // namespace

Outcome set_scale(State& s) {
  if (const auto u = take_u32(s, ErrorKind::ScaleRange, ErrorKind::ScaleOverflow)) s.scale = *u;
  return {};
}

Outcome push_scale(State& s) {
  s.push(Number::from_u32(s.scale));
  return {};
}

Outcome set_input_base(State& s) {
  if (s.depth() == 0) return fail(s, ErrorKind::StackEmpty);
  const Value v = s.take_top();
  const std::optional<std::uint32_t> u = v.is_number() ? v.number().to_u32() : std::nullopt;
  if (!u || !valid_input_base(*u)) {
    return fail(s, Diagnostic{ErrorKind::InputBaseRange, kMaxInputBase, {}});
  }
  s.input_base = *u;
  return {};
}

Outcome push_input_base(State& s) {
  s.push(Number::from_u32(s.input_base));
  return {};
}

Outcome set_output_base(State& s) {
  const auto u = take_u32(s, ErrorKind::OutputBaseRange, ErrorKind::OutputBaseOverflow);
  if (!u) return {};
  if (!valid_output_base(*u)) return fail(s, ErrorKind::OutputBaseRange);
  s.output_base = *u;
  return {};
}

Outcome push_output_base(State& s) {
  s.push(Number::from_u32(s.output_base));
  return {};
}

}  // namespace kelvo::commands
