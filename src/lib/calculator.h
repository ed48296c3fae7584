// The interpreter state and its per-character entry.
#ifndef KELVO_LIB_CALCULATOR_H_
#define KELVO_LIB_CALCULATOR_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/line_reader.h"
#include "lib/outcome.h"
#include "lib/output_writer.h"
#include "lib/registers.h"
#include "lib/result.h"
#include "lib/scanner_chars.h"
#include "lib/value.h"
#include "number/entry.h"

namespace kelvo {

class CompiledMacro;
struct MacroToken;

/// The one interpreter state record. Its fields are public on purpose: the
/// command groups (arithmetic, registers, macros, ...) each work on them
/// directly, the way a record is used, and tests inspect them.
class Calculator {
 public:
  /// Nested macro runs are kept on a heap stack of frames; past this depth a
  /// runaway recursion is stopped with one error instead of eating memory.
  static constexpr std::size_t kMaxMacroDepth = 4'000'000;

  explicit Calculator(std::string name);

  /// Feeds one character (a code point) in the fixed order of the scanner.
  /// Errors are returned, never reported here.
  Result<Outcome> process_char(char32_t c, OutputWriter& out);

  /// Runs a string as a macro: nested runs, tail replacement and quit counts.
  /// Reports the errors of its characters itself; never returns RunMacro.
  Outcome run_macro(const Outcome& request, OutputWriter& out);
  Outcome run_macro(SharedText text, OutputWriter& out) {
    return run_macro(Outcome::run_macro(std::move(text)), out);
  }

  /// Writes "name: message\n" in one formatted write.
  void report_error(OutputWriter& out, std::string_view message) const;

  // Stack primitives.
  void push(Value&& v) { stack.push_back(std::move(v)); }
  void push(const Value& v) { stack.push_back(v); }
  Result<Value> pop();
  std::size_t depth() const { return stack.size(); }
  /// The value `distance` places below the top (0 is the top), or nullptr.
  const Value* peek(std::size_t distance) const {
    return distance < stack.size() ? &stack[stack.size() - 1 - distance] : nullptr;
  }

  std::string program_name;
  std::vector<Value> stack;
  std::array<Register, 256> registers;
  std::uint32_t scale = 0;
  std::uint32_t input_base = 10;
  std::uint32_t output_base = 10;
  NumberEntry entry;  // entry_value, entry_fraction_digits, entry_negative
  std::string string_buffer;
  std::uint32_t bracket_depth = 0;
  char32_t pending = kNoPending;
  bool in_comment = false;
  bool negate_next = false;
  /// Where `?` reads its line; null means no input (the line is empty).
  LineReader* line_reader = nullptr;
  /// Macro texts run from their cached tokens where they can be; off, every
  /// macro runs character by character (tests compare the two).
  bool use_compiled_macros = true;

  static constexpr char32_t kNoPending = 0xFFFFFFFF;

  /// Takes `c` when it only adds a digit (or the first point) to the number
  /// being entered, exactly as process_char would (Continue, no error),
  /// without building a result; false leaves everything untouched for
  /// process_char.
  bool take_digit(char32_t c) {
    if (bracket_depth > 0 || in_comment || pending != kNoPending) return false;
    const int d = digit_value(c);
    if (d < 0 && (c != '.' || entry.has_point())) return false;
    negate_next = false;
    if (d >= 0) {
      entry.add_digit(static_cast<unsigned>(d), input_base);
    } else {
      entry.add_point();
    }
    return true;
  }

  /// Takes a blank or a line feed exactly as process_char would (it ends the
  /// number being entered, if any, and asks for nothing), without building a
  /// result; false leaves everything untouched for process_char.
  bool take_separator(char32_t c) {
    if (!is_separator(c)) return false;
    if (bracket_depth > 0 || in_comment || pending != kNoPending) return false;
    negate_next = false;
    if (!entry.idle()) finish_entry();
    return true;
  }

  /// Nothing open: no string, comment, pending command, number or `!`.
  bool scanner_clean() const {
    return bracket_depth == 0 && !in_comment && pending == kNoPending && entry.idle() &&
           !negate_next;
  }

  /// Pushes the number being entered (a lone sign gives zero).
  void finish_entry() {
    if (auto n = entry.finish(input_base)) stack.emplace_back(std::move(*n));
  }

 private:
  Result<Outcome> dispatch(char32_t c, OutputWriter& out);

  /// The tokens of `text` (null when it has none), from the cache if there.
  std::shared_ptr<const CompiledMacro> compiled(const SharedText& text);
  /// What the characters of `token` would do, fed one by one from a clean
  /// scanner state.
  Result<Outcome> run_token(const MacroToken& token, const std::string& text, OutputWriter& out);

  /// A few recently run texts and their tokens. The weak reference keeps the
  /// address from being reused by another text while the slot names it, so a
  /// live match is always the same text.
  struct CompiledSlot {
    const std::string* key = nullptr;
    std::weak_ptr<const std::string> owner;
    std::shared_ptr<const CompiledMacro> code;
  };
  static constexpr std::size_t kCompiledSlots = 64;
  std::array<CompiledSlot, kCompiledSlots> compiled_cache_;
};

}  // namespace kelvo

#endif  // KELVO_LIB_CALCULATOR_H_
