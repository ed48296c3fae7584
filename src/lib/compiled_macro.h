// A macro text turned once into tokens, so that a loop running the same text
// again and again does not scan its characters and form its numbers anew on
// every pass.
#ifndef KELVO_LIB_COMPILED_MACRO_H_
#define KELVO_LIB_COMPILED_MACRO_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "lib/value.h"
#include "number/number.h"

namespace kelvo {

struct MacroToken {
  enum Kind : std::uint8_t { Literal, Command, RegisterCommand, String };
  /// What the runner does with the token, resolved once: the hot commands
  /// directly, every other command (Other) through the command tables.
  enum Op : std::uint8_t {
    PushNumber,
    PushString,
    Add,
    Subtract,
    Multiply,
    Divide,
    Duplicate,
    Load,
    Store,
    IfLess,
    IfGreater,
    IfEqual,
    // Pairs and triples run as one step (the first token carries the op;
    // the runner consumes the others when the step succeeds, and runs them
    // one by one otherwise): a Literal then + - or *, the operand joining
    // the value below without a push; `d`, a Literal, then a comparison,
    // comparing the top with the literal and leaving it where it was; a
    // load, a Literal, then a comparison, comparing the register's value
    // with the literal and pushing neither. The operator's or the
    // comparison's own token tells which operation or comparison it is.
    JoinNumber,
    DuplicateCompare,
    LoadCompare,
    Other,
  };
  Kind kind = Command;
  Op op = Other;
  /// The command character (Command, RegisterCommand).
  char command = 0;
  /// The register-name character (RegisterCommand).
  char name = 0;
  /// The token's bytes in the text: [begin, end).
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  /// Nothing follows the token in the text (end is the text's size): a
  /// macro it asks for replaces the text instead of nesting.
  bool ends_text = false;
  /// A comparison after `!` (RegisterCommand): it runs with the negation.
  bool negated = false;
  /// A Literal's value as typed in input base 10.
  Number number;
  /// A String's bytes, shared by every value it pushes.
  SharedText text;
};

/// Only texts whose every character is plain are compiled: every byte ASCII;
/// outside strings no `#`, `.` or `_`, and `!` only before a comparison; every string closed; no
/// two-character command left without its name. A digit run that ends the
/// text is left out of the tokens, since a number open at the end of a macro
/// continues in the caller's characters: the character path takes it.
class CompiledMacro {
 public:
  /// Longer texts are not compiled.
  static constexpr std::size_t kMaxText = 4096;

  /// The tokens of `text`, or null when the text is not plain.
  static std::shared_ptr<const CompiledMacro> compile(std::string_view text);

  const std::vector<MacroToken>& tokens() const { return tokens_; }

 private:
  std::vector<MacroToken> tokens_;
};

}  // namespace kelvo

#endif  // KELVO_LIB_COMPILED_MACRO_H_
