// + - * / % ~ ^ | v: the arithmetic commands. Each tests its operands without
// removing them (v excepted), asks the size limits, and only then replaces
// the operands by the result, so a refused command leaves the stack as it was.
#include <cstddef>
#include <string_view>

#include "lib/commands.h"
#include "number/limits.h"

namespace kelvo::commands {

namespace {

// Refusals travel back as Error values and leave the stack for the caller to inspect, while the
// three warning texts are written at once through report_error and the command still completes.
constexpr std::string_view kStackEmpty = "stack empty";
constexpr std::string_view kNonNumeric = "non-numeric value";
constexpr std::string_view kDivideByZero = "divide by zero";
constexpr std::string_view kRemainderByZero = "remainder by zero";
constexpr std::string_view kNegativeExponent = "negative exponent";
constexpr std::string_view kRootOfString = "square root of nonnumeric attempted";
constexpr std::string_view kRootOfNegative = "square root of negative number";
constexpr std::string_view kScaleInBase = "warning: non-zero scale in base";
constexpr std::string_view kScaleInExponent = "warning: non-zero scale in exponent";
constexpr std::string_view kScaleInModulus = "warning: non-zero scale in modulus";

Error error(std::string_view message) { return Error{std::string(message)}; }

// The two operands of a binary command, tested in place: a below, b on top.
struct Operands {
  // Both pointers lead into calc.stack, so they are good only until something is pushed or erased;
  // both are null when numbers_on_top finds no usable pair.
  const Number* a = nullptr;
  const Number* b = nullptr;
};

// Depth is tested first, which is what lets both peek results be dereferenced without a null test.
Result<Operands> two_numbers(const Calculator& calc) {
  if (calc.depth() < 2) return error(kStackEmpty);
  const Value* a = calc.peek(1);
  const Value* b = calc.peek(0);
  if (!a->is_number() || !b->is_number()) return error(kNonNumeric);
  return Operands{&a->number(), &b->number()};
}

// The operands of `/`, `%` and `~`: two numbers, a divisor that is not zero
// (else `zero_message`), and a division the size limits allow.
Result<Operands> division_operands(const Calculator& calc, std::string_view zero_message) {
  auto ops = two_numbers(calc);
  if (!ops.ok()) return ops;
  const auto [a, b] = ops.value();
  // A zero divisor is reported before check_divide sees the operands, so the size limits are only
  // asked about divisions that have a result.
  if (b->is_zero()) return error(zero_message);
  if (auto refused = limits::check_divide(*a, *b, calc.scale)) return error(*refused);
  return ops;
}

// `result` is taken by value, so callers finish computing it from operands still on the stack
// before the erase destroys them.
void replace_top(Calculator& calc, std::size_t count, Number result) {
  calc.stack.erase(calc.stack.end() - static_cast<std::ptrdiff_t>(count), calc.stack.end());
  calc.push(std::move(result));
}

// The operands of + - * when the top two values are numbers; nulls otherwise.
Operands numbers_on_top(const Calculator& calc) {
  // The depth test must come before the indexing: n is unsigned, and n - 2 would wrap round for a
  // stack of 0 or 1 values.
  const std::size_t n = calc.depth();
  if (n < 2) return {};
  const Value& a = calc.stack[n - 2];
  const Value& b = calc.stack[n - 1];
  if (!a.is_number() || !b.is_number()) return {};
  return Operands{&a.number(), &b.number()};
}

using Check = limits::Refusal (*)(const Number&, const Number&);

// Why + - or * declined: in the order the command tests them, a missing or
// non-numeric operand, then the size refusal.
Error binary_refusal(const Calculator& calc, Check check) {
  // Call this only after the matching try_ function returned false, with the stack unchanged. Once
  // both operands prove to be numbers, the size check is the one reason left, so its refusal is
  // dereferenced untested.
  auto ops = two_numbers(calc);
  if (!ops.ok()) return ops.error();
  const limits::Refusal refused = check(*ops.value().a, *ops.value().b);
  return error(*refused);
}

// + - or * when it cannot fail: the result replaces the lower operand in its
// own storage, then the top goes.
template <Check kCheck, void (*kApply)(Number&, const Number&)>
bool try_in_place(Calculator& calc) {
  const Operands ops = numbers_on_top(calc);
  if (ops.a == nullptr || kCheck(*ops.a, *ops.b)) return false;
  // ops.b still refers to the top slot while kApply reads it, so the pop has to come last.
  kApply(calc.stack[calc.depth() - 2].number(), *ops.b);
  calc.stack.pop_back();
  return true;
}

}  // namespace

bool try_add(Calculator& calc) { return try_in_place<limits::check_add, Number::add_to>(calc); }

// Shares check_add with addition. subtract() must pass binary_refusal the same check, or a
// declined command could find no refusal to report.
bool try_subtract(Calculator& calc) {
  return try_in_place<limits::check_add, Number::subtract_from>(calc);
}

bool try_multiply(Calculator& calc) {
  return try_in_place<limits::check_multiply, Number::multiply_by>(calc);
}

Result<Outcome> add(Calculator& calc, OutputWriter&) {
  if (try_add(calc)) return Outcome{};
  return binary_refusal(calc, limits::check_add);
}

Result<Outcome> subtract(Calculator& calc, OutputWriter&) {
  if (try_subtract(calc)) return Outcome{};
  return binary_refusal(calc, limits::check_add);
}

Result<Outcome> multiply(Calculator& calc, OutputWriter&) {
  if (try_multiply(calc)) return Outcome{};
  return binary_refusal(calc, limits::check_multiply);
}

// False covers a missing or non-numeric operand, a zero divisor and a size refusal alike, with the
// stack untouched in each case. The quotient is built as a new Number and then assigned over the
// lower operand.
bool try_divide(Calculator& calc) {
  const Operands ops = numbers_on_top(calc);
  if (ops.a == nullptr || ops.b->is_zero() || limits::check_divide(*ops.a, *ops.b, calc.scale)) {
    return false;
  }
  Number& lower = calc.stack[calc.depth() - 2].number();
  lower = Number::divide(lower, *ops.b, calc.scale);
  calc.stack.pop_back();
  return true;
}

// When the quick attempt declines, division_operands repeats its tests in order to learn which
// message to return.
Result<Outcome> divide(Calculator& calc, OutputWriter&) {
  if (try_divide(calc)) return Outcome{};
  auto ops = division_operands(calc, kDivideByZero);
  if (!ops.ok()) return ops.error();
  const auto [a, b] = ops.value();
  replace_top(calc, 2, Number::divide(*a, *b, calc.scale));
  return Outcome{};
}

Result<Outcome> remainder(Calculator& calc, OutputWriter&) {
  auto ops = division_operands(calc, kRemainderByZero);
  if (!ops.ok()) return ops.error();
  const auto [a, b] = ops.value();
  replace_top(calc, 2, Number::remainder(*a, *b, calc.scale));
  return Outcome{};
}

// Two operands go and two results come, so the depth is unchanged: the quotient lies below and the
// remainder on top. A zero divisor gives the message of `/`, not that of `%`.
Result<Outcome> divide_with_remainder(Calculator& calc, OutputWriter&) {
  auto ops = division_operands(calc, kDivideByZero);
  if (!ops.ok()) return ops.error();
  const auto [a, b] = ops.value();
  auto [q, r] = Number::divide_with_remainder(*a, *b, calc.scale);
  replace_top(calc, 2, std::move(q));
  calc.push(std::move(r));
  return Outcome{};
}

Result<Outcome> power(Calculator& calc, OutputWriter& out) {
  auto ops = two_numbers(calc);
  if (!ops.ok()) return ops.error();
  const auto [x, y] = ops.value();
  // Zero to a negative power would divide by zero. The exponent is judged at scale 0: -2 is still
  // non-zero there and is refused, while a negative exponent that becomes zero passes this test.
  if (x->is_zero() && y->is_negative() && !y->rescale(0).is_zero()) return error(kDivideByZero);
  if (auto refused = limits::check_power(*x, *y, calc.scale)) return error(*refused);
  // Noted now because y points into the stack and dangles once replace_top has run; the warning
  // itself follows the result.
  const bool warn = y->shift() != 0;
  replace_top(calc, 2, Number::power(*x, *y, calc.scale));
  if (warn) calc.report_error(out, kScaleInExponent);
  return Outcome{};
}

Result<Outcome> modular_power(Calculator& calc, OutputWriter& out) {
  if (calc.depth() < 3) return error(kStackEmpty);
  const Value* x = calc.peek(2);
  const Value* y = calc.peek(1);
  const Value* m = calc.peek(0);
  if (!x->is_number() || !y->is_number()) return error(kNonNumeric);
  // The exponent's sign is tested before the modulus's type, so a negative exponent over a string
  // modulus reports "negative exponent".
  if (y->number().is_negative()) return error(kNegativeExponent);
  if (!m->is_number()) return error(kNonNumeric);
  if (m->number().is_zero()) return error(kRemainderByZero);
  if (auto refused = limits::check_modular_power(x->number(), y->number(), m->number())) {
    return error(*refused);
  }
  // One command may give up to three warnings, in the order base, exponent, modulus. They come
  // before replace_top, which destroys the values x, y and m point to.
  if (x->number().shift() != 0) calc.report_error(out, kScaleInBase);
  if (y->number().shift() != 0) calc.report_error(out, kScaleInExponent);
  if (m->number().shift() != 0) calc.report_error(out, kScaleInModulus);
  replace_top(calc, 3, Number::modular_power(x->number(), y->number(), m->number()));
  return Outcome{};
}

Result<Outcome> square_root(Calculator& calc, OutputWriter&) {
  if (calc.depth() == 0) return error(kStackEmpty);
  // The operand is taken off before its tests, so a string or a negative number is consumed along
  // with its error; only the two cost refusals below put it back.
  Value v = std::move(calc.stack.back());
  calc.stack.pop_back();
  if (!v.is_number()) return error(kRootOfString);
  const Number& n = v.number();
  if (n.is_negative()) return error(kRootOfNegative);
  if (auto refused = limits::check_square_root(n, calc.scale)) {
    calc.push(std::move(v));  // refused for its size: the stack stays as it was
    return error(*refused);
  }
  // A second limit, on the work actually done: an empty result means the root was not completed
  // within kMaxRootWork. `n` refers into `v`, so it must not be read after `v` is moved back.
  auto root = Number::square_root_within(n, calc.scale, limits::kMaxRootWork);
  if (!root) {
    calc.push(std::move(v));
    return error(limits::kRootTooCostly);
  }
  calc.push(std::move(*root));
  return Outcome{};
}

}  // namespace kelvo::commands
