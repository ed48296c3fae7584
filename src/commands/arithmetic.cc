// + - * / % ~ ^ | v; the fast paths are declared beside them in the header.
#include "commands/arithmetic.h"

#include <cstddef>
#include <utility>

#include "number/arithmetic.h"

namespace kelvo::commands {

namespace {

// Why `/`, `%` or `~` cannot run (a divisor of zero is `zero`), or none
// with `ops` set.
std::optional<ErrorKind> division_refusal(const State& s, ErrorKind zero, TwoNumbers& ops) {
  // The caller keeps ops after this returns. Its pointers lead into the stack itself, so they hold
  // only until the stack next changes.
  ops = two_numbers(s);
  if (!ops) return ops.why;
  // Tested ahead of the size check, so a zero divisor reports the caller's own error and
  // check_divide is not asked about it.
  if (ops.top->is_zero()) return zero;
  return limits::check_divide(*ops.lower, *ops.top, s.scale);
}

// The result comes by value, so it is fully computed from operands still on the stack before any
// of them is dropped. The count values must be there.
void replace_top(State& s, std::size_t count, Number result) {
  drop_top(s, count);
  s.push(std::move(result));
}

using Check = limits::Refusal (*)(const Number&, const Number&);

// Why + - or * declined: in the order the command tests them, a missing or
// non-numeric operand, then the size refusal.
Outcome binary_refusal(State& s, Check check) {
  // Runs only after in_place has returned false with the same check. Two numbers found here
  // therefore mean the check refused, which is why its result is dereferenced without a test.
  const TwoNumbers ops = two_numbers(s);
  if (!ops) return fail(s, ops.why);
  return fail(s, *check(*ops.lower, *ops.top));
}

// With 7 below 3, addition writes 10 over the 7 at index depth - 2, then pops the 3. The depth
// falls by one and nothing is pushed.
template <Check kCheck, void (*kApply)(Number&, const Number&)>
bool in_place(State& s) {
  const TwoNumbers ops = two_numbers(s);
  if (!ops || kCheck(*ops.lower, *ops.top)) return false;
  // Fetched again from the stack because ops gives only const access to the same number.
  Number& lower = s.stack[s.depth() - 2].number();
  // Read before the change, since account_change needs the old size. When nothing is counted it
  // ignores the value, so 0 will do.
  const std::uint64_t before = s.counting() ? lower.storage_bytes() : 0;
  kApply(lower, *ops.top);
  account_change(s, before, lower);
  // Last, because ops.top points at the value this removes.
  s.pop();
  return true;
}

}  // namespace

bool add_fast(State& s) { return in_place<limits::check_add, Number::add_to>(s); }
bool subtract_fast(State& s) { return in_place<limits::check_add, Number::subtract_from>(s); }
bool multiply_fast(State& s) { return in_place<limits::check_multiply, Number::multiply_by>(s); }

Outcome add(State& s) {
  if (add_fast(s)) return {};
  return binary_refusal(s, limits::check_add);
}

Outcome subtract(State& s) {
  if (subtract_fast(s)) return {};
  return binary_refusal(s, limits::check_add);
}

Outcome multiply(State& s) {
  if (multiply_fast(s)) return {};
  return binary_refusal(s, limits::check_multiply);
}

bool divide_fast(State& s) {
  const TwoNumbers ops = two_numbers(s);
  // The order matters: the operands must exist before the divisor is read, and the divisor is
  // tested for zero before the size check.
  if (!ops || ops.top->is_zero() || limits::check_divide(*ops.lower, *ops.top, s.scale)) {
    return false;
  }
  Number& lower = s.stack[s.depth() - 2].number();
  const std::uint64_t before = s.counting() ? lower.storage_bytes() : 0;
  lower = kelvo::divide(lower, *ops.top, s.scale);
  account_change(s, before, lower);
  s.pop();
  return true;
}

Outcome divide(State& s) {
  if (divide_fast(s)) return {};
  TwoNumbers ops;
  // divide_fast returned false on these same tests and left the stack alone, so one of them fails
  // again here and the optional holds a value.
  return fail(s, *division_refusal(s, ErrorKind::DivideByZero, ops));
}

Outcome remainder(State& s) {
  TwoNumbers ops;
  if (auto refused = division_refusal(s, ErrorKind::RemainderByZero, ops)) {
    return fail(s, *refused);
  }
  replace_top(s, 2, kelvo::remainder(*ops.lower, *ops.top, s.scale));
  return {};
}

Outcome divide_with_remainder(State& s) {
  TwoNumbers ops;
  if (auto refused = division_refusal(s, ErrorKind::DivideByZero, ops)) return fail(s, *refused);
  std::pair<Number, Number> qr = kelvo::divide_with_remainder(*ops.lower, *ops.top, s.scale);
  // Both results are already in qr, so dropping the operands cannot harm them. The pair's second
  // member is pushed last and ends on top.
  replace_top(s, 2, std::move(qr.first));
  s.push(std::move(qr.second));
  return {};
}

Outcome power(State& s) {
  const TwoNumbers ops = two_numbers(s);
  if (!ops) return fail(s, ops.why);
  const Number* x = ops.lower;
  const Number* y = ops.top;
  // Zero to a negative power is refused as a division by zero only when the exponent is still
  // nonzero at scale 0.
  if (x->is_zero() && y->is_negative() && !y->rescale(0).is_zero()) {
    return fail(s, ErrorKind::DivideByZero);
  }
  if (auto refused = limits::check_power(*x, *y, s.scale)) return fail(s, *refused);
  // Read now because y points into the stack and replace_top removes it. The warning itself waits
  // until the result is in place.
  const bool warn = y->shift() != 0;
  replace_top(s, 2, kelvo::power(*x, *y, s.scale));
  if (warn) s.reporter.report(ErrorKind::ScaleInExponent);
  return {};
}

namespace {

// Why `|` cannot run, in the order it tests: three values, the base and
// exponent numbers, the exponent's sign, the modulus, the sizes.
std::optional<ErrorKind> modular_power_refusal(const State& s) {
  if (s.depth() < 3) return ErrorKind::StackEmpty;
  const Value& x = *s.peek(2);
  const Value& y = *s.peek(1);
  const Value& m = *s.peek(0);
  if (!x.is_number() || !y.is_number()) return ErrorKind::NonNumeric;
  // Comes before the modulus is looked at, so a negative exponent over a string modulus reports
  // NegativeExponent, not NonNumeric.
  if (y.number().is_negative()) return ErrorKind::NegativeExponent;
  if (!m.is_number()) return ErrorKind::NonNumeric;
  if (m.number().is_zero()) return ErrorKind::RemainderByZero;
  return limits::check_modular_power(x.number(), y.number(), m.number());
}

}  // namespace

Outcome modular_power(State& s) {
  if (auto refused = modular_power_refusal(s)) return fail(s, *refused);
  const std::size_t n = s.depth();
  const Number& x = s.stack[n - 3].number();
  const Number& y = s.stack[n - 2].number();
  const Number& m = s.stack[n - 1].number();
  // These are warnings, not refusals: up to three may be reported and the command still runs. They
  // come before replace_top, which ends the references.
  if (x.shift() != 0) s.reporter.report(ErrorKind::ScaleInBase);
  if (y.shift() != 0) s.reporter.report(ErrorKind::ScaleInExponent);
  if (m.shift() != 0) s.reporter.report(ErrorKind::ScaleInModulus);
  replace_top(s, 3, kelvo::modular_power(x, y, m));
  return {};
}

// A string or a negative number is used up by the refusal; a number refused
// for its size, or for the work its root would take, stays on the stack.
Outcome square_root(State& s) {
  const Value* top = s.peek(0);
  if (top == nullptr) return fail(s, ErrorKind::StackEmpty);
  if (!top->is_number() || top->number().is_negative()) {
    // Chosen before the pop, after which top no longer points at a value.
    const ErrorKind why = top->is_number() ? ErrorKind::RootOfNegative : ErrorKind::RootOfString;
    s.pop();
    return fail(s, why);
  }
  const Number& n = top->number();
  if (auto refused = limits::check_square_root(n, s.scale)) return fail(s, *refused);
  // The work limit can still stop a root that passed the size check. Nothing has been popped by
  // then, so n stays on the stack.
  auto root = kelvo::square_root_within(n, s.scale, limits::kMaxRootWork);
  if (!root) return fail(s, limits::kRootTooCostly);
  replace_top(s, 1, std::move(*root));
  return {};
}

}  // namespace kelvo::commands
