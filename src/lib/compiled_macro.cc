/*
 * Scans a macro's text once, left to right, into tokens that carry an operation, an operand and a
 * byte range. One character decides each token's form: a digit run, a `!` comparison, a command
 * with a register name, a bracketed string or a single command. Text the scan cannot represent
 * makes the whole compile return null, dropping the tokens already built. A last pass over the
 * finished list then marks neighbours that can run as one step.
 */
#include "lib/compiled_macro.h"

#include <optional>
#include <string>
#include <utility>

#include "lib/scanner_chars.h"
#include "number/entry.h"

namespace kelvo {

namespace {

bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// A character without an operation of its own, even an unimplemented one, becomes Other and does
// not stop the compile.
MacroToken::Op command_op(char c) {
  switch (c) {
  case '+': return MacroToken::Add;
  case '-': return MacroToken::Subtract;
  case '*': return MacroToken::Multiply;
  case '/': return MacroToken::Divide;
  case 'd': return MacroToken::Duplicate;
  default: return MacroToken::Other;
  }
}

MacroToken::Op register_op(char c) {
  switch (c) {
  case 'l': return MacroToken::Load;
  case 's': return MacroToken::Store;
  case '<': return MacroToken::IfLess;
  case '>': return MacroToken::IfGreater;
  case '=': return MacroToken::IfEqual;
  default: return MacroToken::Other;
  }
}

// Marks the steps that run as one: a counter's `1+`, a loop test's
// `d1000000>a` or `lc 10>a`.
void fuse(std::vector<MacroToken>& tokens) {
  const std::size_t n = tokens.size();
  auto is_comparison = [](MacroToken::Op op) {
    return op == MacroToken::IfLess || op == MacroToken::IfGreater || op == MacroToken::IfEqual;
  };
  // Only token i changes, so the tokens looked ahead at still have the op the scan gave them.
  // Separators leave no token, so `1 +` joins just as `1+` does. Writing the bound as i + 1 < n
  // keeps an empty list from wrapping below zero.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    MacroToken& t = tokens[i];
    const MacroToken::Op next = tokens[i + 1].op;
    if (t.kind == MacroToken::Literal) {
      if (next == MacroToken::Add || next == MacroToken::Subtract || next == MacroToken::Multiply) {
        t.op = MacroToken::JoinNumber;
      }
    } else if ((t.op == MacroToken::Duplicate || t.op == MacroToken::Load) && i + 2 < n &&
               tokens[i + 1].kind == MacroToken::Literal && is_comparison(tokens[i + 2].op)) {
      t.op = t.op == MacroToken::Duplicate ? MacroToken::DuplicateCompare : MacroToken::LoadCompare;
    }
  }
}

}  // namespace

// An empty text gives an empty token list, not null. The length limit also keeps every offset
// within the 32-bit begin and end.
std::shared_ptr<const CompiledMacro> CompiledMacro::compile(std::string_view text) {
  // Loops are short; a long text is mostly run once, and its tokens would
  // cost many times its bytes.
  if (text.size() > kMaxText) return nullptr;
  auto code = std::make_shared<CompiledMacro>();
  std::vector<MacroToken>& tokens = code->tokens_;
  const std::size_t n = text.size();
  std::size_t pos = 0;
  while (pos < n) {
    const char c = text[pos];
    if (!is_ascii(c) || c == '#' || c == '.' || c == '_') return nullptr;
    if (is_separator(static_cast<unsigned char>(c))) {
      ++pos;
      continue;
    }
    MacroToken t;
    t.begin = static_cast<std::uint32_t>(pos);
    if (is_digit(static_cast<unsigned char>(c))) {
      std::size_t end = pos;
      while (end < n && is_digit(static_cast<unsigned char>(text[end]))) ++end;
      // Earlier tokens are kept: `lc12` yields just `lc`, whose end of 2 is short of the size 4,
      // so ends_text stays false.
      if (end == n) break;  // left open for the caller: the character path runs it
      NumberEntry entry;
      entry.add_digit_chars(text.data() + pos, end - pos);
      std::optional<Number> value = entry.finish(10);
      if (!value) return nullptr;
      t.kind = MacroToken::Literal;
      t.op = MacroToken::PushNumber;
      t.number = std::move(*value);
      pos = end;
    } else if (c == '!') {
      // A negated comparison and its register name; `!` before anything else
      // is a refused shell command, which the character path reports.
      if (pos + 2 >= n) return nullptr;
      const char comparison = text[pos + 1];
      const char name = text[pos + 2];
      if (comparison != '<' && comparison != '>' && comparison != '=') return nullptr;
      if (!is_ascii(name) || name == '#') return nullptr;
      t.kind = MacroToken::RegisterCommand;
      t.op = register_op(comparison);
      t.command = comparison;
      t.name = name;
      t.negated = true;
      pos += 3;
    } else if (is_register_command(static_cast<unsigned char>(c))) {
      if (pos + 1 >= n) return nullptr;
      // The name is the very next byte, blanks included: `s a` stores to the register named by a
      // space.
      const char name = text[pos + 1];
      // `#` there would start a comment, not name a register.
      if (!is_ascii(name) || name == '#') return nullptr;
      t.kind = MacroToken::RegisterCommand;
      t.op = register_op(c);
      t.command = c;
      t.name = name;
      pos += 2;
    } else if (c == '[') {
      std::size_t depth = 1;
      std::size_t j = pos + 1;
      for (; j < n; ++j) {
        const char b = text[j];
        if (!is_ascii(b)) return nullptr;
        if (b == '[') {
          ++depth;
        } else if (b == ']' && --depth == 0) {
          break;
        }
      }
      if (j == n) return nullptr;  // a string left open continues in the caller
      t.kind = MacroToken::String;
      t.op = MacroToken::PushString;
      t.text = make_text(std::string(text.substr(pos + 1, j - pos - 1)));
      pos = j + 1;
    } else {
      t.kind = MacroToken::Command;
      t.op = command_op(c);
      t.command = c;
      ++pos;
    }
    t.end = static_cast<std::uint32_t>(pos);
    tokens.push_back(std::move(t));
  }
  // Even a trailing blank prevents the mark: in `lax` the `x` ends at 3, the size, but in `lax `
  // the size is 4.
  if (!tokens.empty() && tokens.back().end == n) tokens.back().ends_text = true;
  fuse(tokens);
  return code;
}

}  // namespace kelvo
