// x ? q Q and the conditionals < > = (with their negations after `!`).
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "lib/commands.h"
#include "lib/line_reader.h"
#include "lib/utf8.h"

namespace kelvo {

namespace {

constexpr std::string_view kStackEmpty = "stack empty";
constexpr std::string_view kNonNumeric = "non-numeric value";
constexpr std::string_view kBadQuitCount = "Q command requires a number >= 1";
constexpr std::string_view kReadWarning = "warning: error reading input: ";
constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

std::string line_too_long() {
  return "input line too long (more than " + std::to_string(LineReader::kMaxLineBytes) +
         " bytes); line dropped";
}

void warn_read_failure(OutputWriter& out, const std::string& failure) {
  std::string warning(kReadWarning);
  warning += failure;
  warning += '\n';
  out.write(warning);
}

enum class Relation { Less, Greater, Equal };

bool holds(const Number& a, const Number& b, Relation rel) {
  switch (rel) {
  case Relation::Less: return Number::compare(a, b) < 0;
  case Relation::Greater: return Number::compare(a, b) > 0;
  case Relation::Equal: return Number::equals(a, b);
  }
  return false;
}

Result<Outcome> conditional(Calculator& calc, char32_t name, Relation rel) {
  if (calc.depth() < 2) return Error{std::string(kStackEmpty)};
  const Value& a = *calc.peek(0);
  const Value& b = *calc.peek(1);
  if (!a.is_number() || !b.is_number()) return Error{std::string(kNonNumeric)};
  const bool run = holds(a.number(), b.number(), rel) != calc.negate_next;
  calc.stack.pop_back();
  calc.stack.pop_back();
  // Once compared, both values are gone, even when the lookup then fails.
  if (!run) return Outcome{};
  return commands::macro_lookup(calc, name);
}

// The register is looked up before the values are popped (popping cannot
// change it), so that an empty one can still decline with nothing changed.
commands::Branch try_conditional(Calculator& calc, unsigned char name, Relation rel) {
  const std::size_t n = calc.depth();
  if (n < 2) return {};
  const Value& a = calc.stack[n - 1];
  const Value& b = calc.stack[n - 2];
  if (!a.is_number() || !b.is_number()) return {};
  commands::Branch branch{true, nullptr};
  if (holds(a.number(), b.number(), rel) != calc.negate_next) {
    const Value* v = commands::register_value(calc, name);
    if (v == nullptr) return {};
    if (v->is_string()) branch.run = &v->shared_text();
  }
  calc.stack.pop_back();
  calc.stack.pop_back();
  return branch;
}

}  // namespace

namespace commands {

Result<Outcome> execute(Calculator& calc, OutputWriter&) {
  const Value* top = calc.peek(0);
  if (top == nullptr) return Error{std::string(kStackEmpty)};
  if (top->is_number()) return Outcome{};
  SharedText text = top->shared_text();
  calc.stack.pop_back();
  return Outcome::run_macro(std::move(text));
}

Result<Outcome> read_and_run(Calculator& calc, OutputWriter& out) {
  std::string line;
  std::optional<std::string> failure;
  if (calc.line_reader != nullptr) failure = calc.line_reader->read_line(line);
  if (line.size() > LineReader::kMaxLineBytes) {
    // None of an overlong line runs: its start alone could be any program.
    // The error is written before the rest is read, which may never end.
    const bool finished = line.back() == '\n';
    std::string().swap(line);
    calc.report_error(out, line_too_long());
    if (!failure && !finished) failure = calc.line_reader->drop_rest_of_line();
    if (failure) warn_read_failure(out, *failure);
    return Outcome{};
  }
  if (!is_valid_utf8(line)) {
    line.clear();
    if (!failure) failure = std::string(kNotUtf8);
  }
  if (failure) warn_read_failure(out, *failure);
  // The runner runs the line as a run of its own, never in place of the
  // caller's text, and takes one level off a Q that leaves it.
  return Outcome::run_line(make_text(std::move(line)));
}

Result<Outcome> quit(Calculator&, OutputWriter&) { return Outcome::quit(2); }

Result<Outcome> quit_levels(Calculator& calc, OutputWriter&) {
  if (calc.depth() == 0) return Error{std::string(kStackEmpty)};
  Value v = std::move(calc.stack.back());
  calc.stack.pop_back();
  if (!v.is_number() || Number::compare(v.number(), Number::from_u32(1)) < 0) {
    return Error{std::string(kBadQuitCount)};
  }
  // A count too large for 32 bits asks for more levels than can ever be
  // running, so it leaves them all: the largest count does exactly that.
  const std::uint32_t levels =
      v.number().to_u32().value_or(std::numeric_limits<std::uint32_t>::max());
  return Outcome::quit_levels(levels);
}

Result<Outcome> if_less(Calculator& calc, OutputWriter&, char32_t name) {
  return conditional(calc, name, Relation::Less);
}

Result<Outcome> if_greater(Calculator& calc, OutputWriter&, char32_t name) {
  return conditional(calc, name, Relation::Greater);
}

Result<Outcome> if_equal(Calculator& calc, OutputWriter&, char32_t name) {
  return conditional(calc, name, Relation::Equal);
}

Branch try_if_less(Calculator& calc, unsigned char name) {
  return try_conditional(calc, name, Relation::Less);
}

Branch try_if_greater(Calculator& calc, unsigned char name) {
  return try_conditional(calc, name, Relation::Greater);
}

Branch try_if_equal(Calculator& calc, unsigned char name) {
  return try_conditional(calc, name, Relation::Equal);
}

Branch try_if_operand(Calculator& calc, const Value* value, const Number& operand, char comparison,
                      unsigned char name) {
  if (value == nullptr || !value->is_number()) return {};
  const Relation rel = comparison == '<'   ? Relation::Less
                       : comparison == '>' ? Relation::Greater
                                           : Relation::Equal;
  // The operand is the top (a), the value below it (b), as if pushed.
  Branch branch{true, nullptr};
  if (holds(operand, value->number(), rel) != calc.negate_next) {
    const Value* v = register_value(calc, name);
    if (v == nullptr) return {};
    if (v->is_string()) branch.run = &v->shared_text();
  }
  return branch;
}

}  // namespace commands
}  // namespace kelvo
