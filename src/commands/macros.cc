#include "commands/macros.h"

#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "commands/register_commands.h"
#include "io/utf8.h"

namespace kelvo::commands {

namespace {

bool holds(const Number& a, const Number& b, char comparison) {
  switch (comparison) {
  case '<': return Number::compare(a, b) < 0;
  case '>': return Number::compare(a, b) > 0;
  default: return Number::equals(a, b);
  }
}

// The top (a) is compared with the value below it (b).
bool fires(const TwoNumbers& ops, char comparison, bool negated) {
  return holds(*ops.top, *ops.lower, comparison) != negated;
}

Outcome conditional(State& s, char32_t name, char comparison, bool negated) {
  const TwoNumbers ops = two_numbers(s);
  if (!ops) return fail(s, ops.why);
  const bool run = fires(ops, comparison, negated);
  // Once compared, both values are gone, even when the lookup then fails.
  drop_top(s, 2);
  if (!run) return {};
  return run_register(s, name);
}

// The register is looked up before the values are popped (popping cannot
// change it), so that an empty one can still decline with nothing changed.
Branch branch_to(const State& s, bool taken, unsigned char name) {
  Branch branch{true, nullptr};
  if (taken) {
    const Value* v = register_value(s, name);
    if (v == nullptr) return {};
    if (v->is_string()) branch.run = &v->shared_text();
  }
  return branch;
}

}  // namespace

Outcome execute(State& s) {
  const Value* top = s.peek(0);
  if (top == nullptr) return fail(s, ErrorKind::StackEmpty);
  if (top->is_number()) return {};
  SharedText text = top->shared_text();
  s.pop();
  return Outcome::run_macro(std::move(text));
}

Outcome read_and_run(State& s) {
  std::string line;
  std::optional<std::string> failure;
  if (s.line_reader != nullptr) failure = s.line_reader->read_line(line);
  if (line.size() > LineReader::kMaxLineBytes) {
    // None of an overlong line runs: its start alone could be any program.
    // The error is written before the rest is read, which may never end.
    const bool finished = line.back() == '\n';
    std::string().swap(line);
    s.reporter.report(ErrorKind::LineTooLong, std::to_string(LineReader::kMaxLineBytes));
    if (!failure && !finished) failure = s.line_reader->drop_rest_of_line();
    if (failure) s.reporter.report(ErrorKind::LineReadFailed, std::move(*failure));
    return {};
  }
  const bool valid = is_valid_utf8(line);
  if (!valid) line.clear();
  if (failure) {
    s.reporter.report(ErrorKind::LineReadFailed, std::move(*failure));
  } else if (!valid) {
    s.reporter.report(ErrorKind::LineNotUtf8);
  }
  // The interpreter runs the line as a run of its own, never in place of the
  // caller's text, and takes one level off a Q that leaves it.
  return Outcome::run_line(make_text(std::move(line)));
}

Outcome quit(State&) { return Outcome::quit(2); }

Outcome quit_levels(State& s) {
  if (s.depth() == 0) return fail(s, ErrorKind::StackEmpty);
  const Value v = s.take_top();
  if (!v.is_number() || Number::compare(v.number(), Number::from_u32(1)) < 0) {
    return fail(s, ErrorKind::BadQuitCount);
  }
  // A count too large for 32 bits asks for more levels than can ever be
  // running, so it leaves them all: the largest count does exactly that.
  const std::uint32_t levels =
      v.number().to_u32().value_or(std::numeric_limits<std::uint32_t>::max());
  return Outcome::quit_levels(levels);
}

Outcome if_less(State& s, char32_t name, bool negated) {
  return conditional(s, name, '<', negated);
}

Outcome if_greater(State& s, char32_t name, bool negated) {
  return conditional(s, name, '>', negated);
}

Outcome if_equal(State& s, char32_t name, bool negated) {
  return conditional(s, name, '=', negated);
}

Branch compare_fast(State& s, char comparison, unsigned char name, bool negated) {
  const TwoNumbers ops = two_numbers(s);
  if (!ops) return {};
  const Branch branch = branch_to(s, fires(ops, comparison, negated), name);
  if (branch.done) drop_top(s, 2);
  return branch;
}

}  // namespace kelvo::commands
