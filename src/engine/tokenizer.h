// The one tokenizer. Every input (a file's or a stream's bytes, a macro's
// text) is cut into the same tokens here, from the scanner's clean state:
// each token is what its characters would do, fed one by one. Where the
// bytes need the character path (a comment, a byte above 0x7F, a `!` that
// is no comparison, a number or string cut off by the end of the bytes),
// the tokenizer declines and the character path takes them.
#ifndef KELVO_ENGINE_TOKENIZER_H_
#define KELVO_ENGINE_TOKENIZER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "number/number.h"
#include "state/value.h"

namespace kelvo {

struct Token {
  /// What the interpreter does with the token, resolved once: the hot
  /// commands through their fast paths, the others through the tables.
  enum Op : std::uint8_t {
    Literal,          // a number, `number` as typed in base ten
    String,           // `[...]`, its bytes in `text`
    Command,          // any other command of one character
    RegisterCommand,  // a command and its register name
    Add,
    Subtract,
    Multiply,
    Divide,
    Duplicate,
    Load,
    Store,
    Compare,  // < > = (after `!` when negated); `command` tells which
    // Fused steps, made where a loop spends its time: a literal and then
    // + - or * (`command`), the operand joining the value below without a
    // push; `d` or `l` (register `name`), a literal, then a comparison
    // (`command`, register `compare_name`), comparing in place and pushing
    // nothing. Where the fast path declines, the parts run one by one.
    JoinNumber,
    DuplicateCompare,
    LoadCompare,
  };
  Op op = Command;
  /// The command character; for the fused steps, the operator or comparison.
  char command = 0;
  /// The register-name character.
  char name = 0;
  /// The comparison's register in DuplicateCompare and LoadCompare.
  char compare_name = 0;
  /// A comparison after `!`.
  bool negated = false;
  /// Nothing follows the token in its text: a macro it asks for replaces
  /// the text instead of nesting.
  bool ends_text = false;
  /// The token's bytes, and its literal's (digits, `.`, `_`), as offsets
  /// into the bytes it was cut from.
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  std::uint32_t literal_begin = 0;
  std::uint32_t literal_end = 0;
  Number number;
  SharedText text;

  bool has_literal() const { return literal_end != literal_begin; }
};

/// Cuts tokens from [begin, end).
class Tokenizer {
 public:
  /// Past this many bytes back from the end, no byte that can end a number
  /// is looked for; see limit().
  static constexpr std::ptrdiff_t kNoLookBackBound = -1;

  Tokenizer(const char* begin, const char* end, std::ptrdiff_t look_back);

  /// The token at `p` (blanks before it are passed over, which is all the
  /// character path does with them in the clean state), with `p` moved past
  /// it; false, with `p` at the bytes the character path must take, when
  /// there is no token there.
  bool next(const char*& p, Token& t) const;

 private:
  bool number(const char*& p, Token& t) const;
  bool string(const char*& p, Token& t) const;
  bool register_command(const char*& p, Token& t) const;

  const char* begin_;
  const char* end_;
  /// Numbers are only cut below this: after the last byte that can end a
  /// number (a number reaching the end of the bytes may go on in what
  /// follows, so the character path takes it). A number's digits can then
  /// be read without a bound test at each, since one such byte follows.
  const char* limit_;
};

/// A macro text cut once into tokens, so a loop running the same text again
/// and again does not scan its characters and form its numbers anew on every
/// pass. The tokens cover the text up to where the tokenizer first declined;
/// the character path runs the rest.
class TokenCode {
 public:
  /// Longer texts are not cut: loops are short, a long text is mostly run
  /// once, and its tokens would cost many times its bytes.
  static constexpr std::size_t kMaxText = 4096;

  /// The tokens of `text`, or null when it has none or is too long.
  static std::shared_ptr<const TokenCode> compile(std::string_view text);

  const std::vector<Token>& tokens() const { return tokens_; }

 private:
  std::vector<Token> tokens_;
};

}  // namespace kelvo

#endif  // KELVO_ENGINE_TOKENIZER_H_
