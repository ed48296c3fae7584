// + - * / % ~ ^ | v; the fast paths are declared beside them in the header.
#include "commands/arithmetic.h"

#include <cstddef>

namespace kelvo::commands {

namespace {

// The two operands of a binary command, tested in place: a below, b on top.
struct Operands {
  const Number* a = nullptr;
  const Number* b = nullptr;
};

// The operands when the top two values are numbers; otherwise nulls, and
// `why` says which test failed first.
Operands two_numbers(const State& s, ErrorKind& why) {
  if (s.depth() < 2) {
    why = ErrorKind::StackEmpty;
    return {};
  }
  const Value& a = *s.peek(1);
  const Value& b = *s.peek(0);
  if (!a.is_number() || !b.is_number()) {
    why = ErrorKind::NonNumeric;
    return {};
  }
  return Operands{&a.number(), &b.number()};
}

// The operands when the top two values are numbers; nulls otherwise.
Operands numbers_on_top(const State& s) {
  ErrorKind ignored;
  return two_numbers(s, ignored);
}

// Why `/`, `%` or `~` cannot run (a divisor of zero is `zero`), or none
// with `ops` set.
std::optional<ErrorKind> division_refusal(const State& s, ErrorKind zero, Operands& ops) {
  ErrorKind why;
  ops = two_numbers(s, why);
  if (ops.a == nullptr || ops.b == nullptr) return why;
  if (ops.b->is_zero()) return zero;
  return limits::check_divide(*ops.a, *ops.b, s.scale);
}

void replace_top(State& s, std::size_t count, Number result) {
  s.stack.erase(s.stack.end() - static_cast<std::ptrdiff_t>(count), s.stack.end());
  s.push(std::move(result));
}

using Check = limits::Refusal (*)(const Number&, const Number&);

// Why + - or * declined: in the order the command tests them, a missing or
// non-numeric operand, then the size refusal.
Outcome binary_refusal(State& s, Check check) {
  ErrorKind why;
  const auto [a, b] = two_numbers(s, why);
  if (a == nullptr) return fail(s, why);
  return fail(s, *check(*a, *b));
}

template <Check kCheck, void (*kApply)(Number&, const Number&)>
bool in_place(State& s) {
  const Operands ops = numbers_on_top(s);
  if (ops.a == nullptr || kCheck(*ops.a, *ops.b)) return false;
  kApply(s.stack[s.depth() - 2].number(), *ops.b);
  s.stack.pop_back();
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
  const Operands ops = numbers_on_top(s);
  if (ops.a == nullptr || ops.b->is_zero() || limits::check_divide(*ops.a, *ops.b, s.scale)) {
    return false;
  }
  Number& lower = s.stack[s.depth() - 2].number();
  lower = Number::divide(lower, *ops.b, s.scale);
  s.stack.pop_back();
  return true;
}

Outcome divide(State& s) {
  if (divide_fast(s)) return {};
  Operands ops;
  return fail(s, *division_refusal(s, ErrorKind::DivideByZero, ops));
}

Outcome remainder(State& s) {
  Operands ops;
  if (auto refused = division_refusal(s, ErrorKind::RemainderByZero, ops)) {
    return fail(s, *refused);
  }
  replace_top(s, 2, Number::remainder(*ops.a, *ops.b, s.scale));
  return {};
}

Outcome divide_with_remainder(State& s) {
  Operands ops;
  if (auto refused = division_refusal(s, ErrorKind::DivideByZero, ops)) return fail(s, *refused);
  auto [q, r] = Number::divide_with_remainder(*ops.a, *ops.b, s.scale);
  replace_top(s, 2, std::move(q));
  s.push(std::move(r));
  return {};
}

Outcome power(State& s) {
  ErrorKind why;
  const auto [x, y] = two_numbers(s, why);
  if (x == nullptr) return fail(s, why);
  if (x->is_zero() && y->is_negative() && !y->rescale(0).is_zero()) {
    return fail(s, ErrorKind::DivideByZero);
  }
  if (auto refused = limits::check_power(*x, *y, s.scale)) return fail(s, *refused);
  const bool warn = y->shift() != 0;
  replace_top(s, 2, Number::power(*x, *y, s.scale));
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
  if (x.shift() != 0) s.reporter.report(ErrorKind::ScaleInBase);
  if (y.shift() != 0) s.reporter.report(ErrorKind::ScaleInExponent);
  if (m.shift() != 0) s.reporter.report(ErrorKind::ScaleInModulus);
  replace_top(s, 3, Number::modular_power(x, y, m));
  return {};
}

Outcome square_root(State& s) {
  if (s.depth() == 0) return fail(s, ErrorKind::StackEmpty);
  Value v = s.take_top();
  if (!v.is_number()) return fail(s, ErrorKind::RootOfString);
  const Number& n = v.number();
  if (n.is_negative()) return fail(s, ErrorKind::RootOfNegative);
  if (auto refused = limits::check_square_root(n, s.scale)) {
    s.push(std::move(v));  // refused for its size: the stack stays as it was
    return fail(s, *refused);
  }
  auto root = Number::square_root_within(n, s.scale, limits::kMaxRootWork);
  if (!root) {
    s.push(std::move(v));
    return fail(s, limits::kRootTooCostly);
  }
  s.push(std::move(*root));
  return {};
}

}  // namespace kelvo::commands
