// The setting commands always remove their value, also when they refuse it.
#include "commands/parameters.h"

namespace kelvo::commands {

namespace {

// The message for a value whose integer part is not a u32: negative but
// within i32 is a range error, anything wider an overflow.
ErrorKind out_of_range(const Number& n, ErrorKind range, ErrorKind overflow) {
  return n.to_i32() ? range : overflow;
}

}  // namespace

Outcome set_scale(State& s) {
  if (s.depth() == 0) return fail(s, ErrorKind::StackEmpty);
  const Value v = s.take_top();
  if (!v.is_number()) return fail(s, ErrorKind::ScaleRange);
  const auto u = v.number().to_u32();
  if (!u) return fail(s, out_of_range(v.number(), ErrorKind::ScaleRange, ErrorKind::ScaleOverflow));
  s.scale = *u;
  return {};
}

Outcome push_scale(State& s) {
  s.push(Number::from_u32(s.scale));
  return {};
}

Outcome set_input_base(State& s) {
  if (s.depth() == 0) return fail(s, ErrorKind::StackEmpty);
  const Value v = s.take_top();
  if (!v.is_number()) return fail(s, ErrorKind::InputBaseRange);
  const auto u = v.number().to_u32();
  if (!u || *u < 2 || *u > 16) return fail(s, ErrorKind::InputBaseRange);
  s.input_base = *u;
  return {};
}

Outcome push_input_base(State& s) {
  s.push(Number::from_u32(s.input_base));
  return {};
}

Outcome set_output_base(State& s) {
  if (s.depth() == 0) return fail(s, ErrorKind::StackEmpty);
  const Value v = s.take_top();
  if (!v.is_number()) return fail(s, ErrorKind::OutputBaseRange);
  const auto u = v.number().to_u32();
  if (!u) {
    return fail(
        s, out_of_range(v.number(), ErrorKind::OutputBaseRange, ErrorKind::OutputBaseOverflow));
  }
  if (*u < 2) return fail(s, ErrorKind::OutputBaseRange);
  s.output_base = *u;
  return {};
}

Outcome push_output_base(State& s) {
  s.push(Number::from_u32(s.output_base));
  return {};
}

}  // namespace kelvo::commands
