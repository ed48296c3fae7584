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

#include "commands/table.h"
#include "engine/chars.h"
#include "number/entry.h"
#include "number/number.h"
#include "state/value.h"

namespace kelvo {

struct Token {
  /// What the interpreter does with the token, resolved once: the hot
  /// commands through their fast paths, the others through the tables.
  enum Op : std::uint8_t {
    // The ops that carry a literal come first (see has_literal).
    Literal,  // a number, `number` as typed in base ten
    // Fused steps, made where a loop spends its time: a literal and then
    // + - or * (`command`), the operand joining the value below without a
    // push; `d` or `l` (register `name`), a literal, then a comparison
    // (`command`, register `compare_name`), comparing in place and pushing
    // nothing. Where the fast path declines, the parts run one by one.
    JoinNumber,
    DuplicateCompare,
    LoadCompare,
    String,           // `[...]`, its bytes in `text`
    Command,          // any other command of one character
    RegisterCommand,  // a command and its register name
#define KELVO_FAST_COMMAND_OP(op, character, fast_path) op,
    KELVO_FAST_COMMANDS(KELVO_FAST_COMMAND_OP)
#undef KELVO_FAST_COMMAND_OP
        Duplicate,
    Load,
    Store,
    Compare,  // < > = (after `!` when negated); `command` tells which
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
  /// A comparison's results that run its register (branch_outcomes).
  std::uint8_t outcomes = 0;
  /// Nothing follows the token in its text: a macro it asks for replaces
  /// the text instead of nesting.
  bool ends_text = false;
  /// The token's bytes, in the bytes it was cut from (a cached text's
  /// tokens live no longer than the text).
  const char* begin = nullptr;
  const char* end = nullptr;
  /// The literal's bytes (digits, `.`, `_`) of the compare steps.
  const char* literal_begin = nullptr;
  const char* literal_end = nullptr;
  Number number;
  SharedText text;

  bool has_literal() const { return op <= LoadCompare; }
  /// The commands the token runs, as a step limit counts them: none for a
  /// number or a string pushed, two for `d` or `l` fused with a comparison,
  /// one for the rest (a number joined to its operator is the operator).
  std::uint64_t commands() const {
    if (op == Literal || op == String) return 0;
    return op == DuplicateCompare || op == LoadCompare ? 2 : 1;
  }
  unsigned char register_name() const { return static_cast<unsigned char>(name); }
  /// The literal's bytes: [literal_from(), literal_to()).
  const char* literal_from() const { return op <= JoinNumber ? begin : literal_begin; }
  const char* literal_to() const {
    return op == Literal ? end : op == JoinNumber ? end - 1 : literal_end;
  }
};

/// The value of the literal [begin, end) (digits, at most one point, a `_`
/// first) in input base `base`: what its characters give, typed one by one
/// from the clean state and ended. It has a digit or a point.
Number literal_value(const char* begin, const char* end, std::uint32_t base);

/// Cuts tokens from [begin, end).
class Tokenizer {
 public:
  /// Past this many bytes back from the end, no byte that can end a number
  /// is looked for; see limit().
  static constexpr std::ptrdiff_t kNoLookBackBound = -1;

  Tokenizer() = default;
  Tokenizer(const char* begin, const char* end, std::ptrdiff_t look_back) {
    aim(begin, end, look_back);
  }
  /// Cuts from [begin, end) from now on: a stream's one tokenizer follows
  /// its reader's buffer.
  void aim(const char* begin, const char* end, std::ptrdiff_t look_back);

  /// The token at `p` (blanks before it are passed over, which is all the
  /// character path does with them in the clean state), with `p` moved past
  /// it; false, with `p` at the bytes the character path must take, when
  /// there is no token there.
  /// Inline, with the number's own path: a stream of numbers and blanks
  /// spends its time here.
  bool next(const char*& p, Token& t) const {
    while (p != end_ && (char_class(*p) & kBlankClass) != 0) ++p;
    if (p == end_) return false;
    const std::uint8_t k = char_class(*p);
    const char* q = p;
    if ((k & kNumberClass) != 0) {
      if (!number(q, t)) return false;
    } else if ((k & kCharPathClass) != 0 || !other(q, t)) {
      return false;
    }
    t.begin = p;
    t.end = q;
    p = q;
    return true;
  }

 private:
  /// A literal's digits as the tokenizer reads them: those of a short
  /// number in 0-9 formed into a word as they are read. A digit A-F stops
  /// it: that number is formed apart.
  struct WordDigits {
    /// Below limit_, a byte that ends the literal comes before end_.
    static constexpr bool kTerminated = true;
    std::uint64_t value = 0;  // wraps for a long number, which is formed apart
    std::uint32_t fraction = 0;
    bool negative = false;
    bool point = false;
    void sign() { negative = true; }
    void point_at(const char*) { point = true; }
    const char* digits(const char* p, const char* /*end*/) {
      unsigned stop = 0;
      const char* q = append_decimal_digits(p, value, stop);
      return is_letter_digit_offset(stop) ? nullptr : q;
    }
    const char* fraction_digits(const char* p, const char* end) {
      const char* q = digits(p, end);
      if (q != nullptr) fraction = static_cast<std::uint32_t>(q - p);
      return q;
    }
  };

  /// The literal at p, then a byte that ends the number as a character of
  /// its own: not `#` (a comment inside a number leaves it open) and not
  /// above 0x7F (which may turn out to be no character). Most numbers are
  /// short and in 0-9: their value is formed here in a word; the others go
  /// to long_number(). Below limit_ a byte that ends the literal comes
  /// before end_, so the digits are read without a bound test at each.
  bool number(const char*& p, Token& t) const {
    if (p >= limit_) return false;
    WordDigits w;
    const char* const q = scan_literal(p, end_, w);
    if (q == nullptr) return long_number(p, t);
    // The bytes read, less the sign and the point.
    const auto digits = static_cast<std::size_t>(q - p) - w.negative - w.point;
    if (digits == 0 || !ends_number(*q)) return false;
    if (digits > NumberEntry::kWordDigits) return long_decimal(p, q, w.point, w.fraction, t);
    const auto word = static_cast<std::int64_t>(w.value);
    NumberEntry::typed_decimal_into(t.number, w.negative ? -word : word, w.fraction);
    return literal(p, q, t);
  }
  /// The literal at p, with a digit A-F.
  [[gnu::cold]] bool long_number(const char*& p, Token& t) const;
  /// The literal [p, q) in 0-9, too long for a word, with `fraction` digits
  /// after its point, if it has one. (Its runs are passed apart: a sink whose
  /// address is taken no longer lives in registers.)
  [[gnu::cold]] static bool long_decimal(const char*& p, const char* q, bool point,
                                         std::uint32_t fraction, Token& t);
  /// The literal [p, q) formed into t.number: it is the token, or joins the
  /// operator right after it.
  static bool literal(const char*& p, const char* q, Token& t) {
    t.op = Token::Literal;
    p = q;
    if (*q == '+' || *q == '-' || *q == '*') {
      t.op = Token::JoinNumber;
      t.command = *q;
      ++p;
    }
    return true;
  }
  /// Any token but a number.
  bool other(const char*& p, Token& t) const;
  bool string(const char*& p, Token& t) const;
  bool register_command(const char*& p, Token& t) const;

  const char* end_ = nullptr;
  /// Numbers are only cut below this: after the last byte that can end a
  /// number (a number reaching the end of the bytes may go on in what
  /// follows, so the character path takes it). A number's digits can then
  /// be read without a bound test at each, since one such byte follows.
  const char* limit_ = nullptr;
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
