// What a command is: a function of the state that says what it asks of the
// interpreter next. Errors are reported where they are found, through the
// state's reporter, and the command then asks for nothing.
#ifndef KELVO_COMMANDS_COMMAND_H_
#define KELVO_COMMANDS_COMMAND_H_

#include <cstddef>
#include <cstdint>
#include <utility>

#include "io/diagnostics.h"
#include "state/state.h"
#include "state/value.h"

namespace kelvo {

struct Outcome {
  enum Kind : std::uint8_t { Continue, RunMacro, Quit, QuitLevels };

  Kind kind = Continue;
  /// RunMacro made by `?` for the line it read: always run as a nested run
  /// (never a tail replacement), and a QuitLevels leaving it loses one level.
  bool from_line = false;
  /// Level count of Quit and QuitLevels.
  std::uint32_t levels = 0;
  /// The text of RunMacro.
  SharedText macro;

  static Outcome run_macro(SharedText text) {
    Outcome o;
    o.kind = RunMacro;
    o.macro = std::move(text);
    return o;
  }
  static Outcome run_line(SharedText text) {
    Outcome o = run_macro(std::move(text));
    o.from_line = true;
    return o;
  }
  static Outcome quit(std::uint32_t levels) {
    Outcome o;
    o.kind = Quit;
    o.levels = levels;
    return o;
  }
  static Outcome quit_levels(std::uint32_t levels) {
    Outcome o;
    o.kind = QuitLevels;
    o.levels = levels;
    return o;
  }
};

/// A command of one character.
using Command = Outcome (*)(State&);
/// A command whose next character names a register (any code point; above
/// 255 is refused). `negated`: the comparison came after `!`.
using RegisterCommand = Outcome (*)(State&, char32_t name, bool negated);

namespace commands {

/// Reports `d` and asks for nothing more: how every command ends on an error.
inline Outcome fail(State& s, const Diagnostic& d) {
  s.reporter.report(d);
  return {};
}
inline Outcome fail(State& s, ErrorKind kind) { return fail(s, Diagnostic{kind, 0, {}}); }

/// The top two values of a command that needs two numbers, looked at in
/// place: `lower` the one below, `top` the top. When they are not two
/// numbers both are null and `why` names the first test that failed (too
/// few values, then a string). Nothing is removed, so a command tests all it
/// needs before it pops anything.
struct TwoNumbers {
  const Number* lower = nullptr;
  const Number* top = nullptr;
  ErrorKind why = ErrorKind::StackEmpty;

  explicit operator bool() const { return top != nullptr; }
};
inline TwoNumbers two_numbers(const State& s) {
  const std::size_t n = s.depth();
  if (n < 2) return {};
  const Value& lower = s.stack[n - 2];
  const Value& top = s.stack[n - 1];
  if (!lower.is_number() || !top.is_number()) return {nullptr, nullptr, ErrorKind::NonNumeric};
  return {&lower.number(), &top.number()};
}

/// Removes the top `count` values, which are there.
inline void drop_top(State& s, std::size_t count) {
  for (; count > 0; --count) s.pop();
}

}  // namespace commands
}  // namespace kelvo

#endif  // KELVO_COMMANDS_COMMAND_H_
