/*
 * Cuts tokens out of raw bytes and, for a macro's text, compiles them into a cached sequence. The
 * cutting methods move `p` only on success: a refusal leaves it at the token's first byte, from
 * where the character path can take over. Numbers are formed in base ten here, and literal_value
 * forms them anew when another input base is in force. Compiling ends with fuse, which joins the
 * three steps of a loop test into one token.
 */
#include "engine/tokenizer.h"

#include <string>
#include <utility>

#include "commands/macros.h"
#include "commands/table.h"
#include "engine/chars.h"

namespace kelvo {

namespace {

bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Typed as number entry takes it, without a bound test at each digit: a
// byte that ends the literal follows it.
struct TerminatedTyped {
  static constexpr bool kTerminated = true;
  NumberEntry entry;
  void sign() { entry.set_negative(); }
  void point_at(const char*) { entry.add_point(); }
  const char* digits(const char* from, const char*) {
    const char* run_end = skip_terminated_digits(from);
    entry.add_digit_chars(from, static_cast<std::size_t>(run_end - from));
    return run_end;
  }
};

Token::Op command_op(char c) {
  switch (c) {
#define KELVO_FAST_COMMAND_CASE(op, character, fast_path) \
  case character: return Token::op;
    KELVO_FAST_COMMANDS(KELVO_FAST_COMMAND_CASE)
#undef KELVO_FAST_COMMAND_CASE
  case 'd': return Token::Duplicate;
  default: return Token::Command;
  }
}

Token::Op register_op(char c) {
  switch (c) {
  case 'l': return Token::Load;
  case 's': return Token::Store;
  case '<':
  case '>':
  case '=': return Token::Compare;
  default: return Token::RegisterCommand;
  }
}

}  // namespace

// The result of finish is dereferenced untested, so the range must hold a number.
Number literal_value(const char* begin, const char* end, std::uint32_t base) {
  NumberEntry entry;
  entry.add_literal(begin, end);
  return *entry.finish(base);
}

// Sets limit_ just past the last byte that cannot be part of a number, so a number starting before
// it is known to end inside the buffer. With `12 34` limit_ is 3: the blank ends 12, while 34 may
// go on in the next buffer. If no such byte turns up within look_back, limit_ stays at begin and
// nothing is known to end.
void Tokenizer::aim(const char* begin, const char* end, std::ptrdiff_t look_back) {
  end_ = end;
  limit_ = begin;
  for (const char* q = end; q != begin && (look_back < 0 || end - q < look_back);) {
    if (!is_number_byte(static_cast<unsigned char>(*--q))) {
      limit_ = q + 1;
      break;
    }
  }
}

bool Tokenizer::other(const char*& p, Token& t) const {
  const char c = *p;
  if (c == kStringOpen) return string(p, t);
  if (c == kNegate || is_register_command(static_cast<unsigned char>(c)))
    return register_command(p, t);
  t.op = command_op(c);
  t.command = c;
  ++p;
  return true;
}

bool Tokenizer::long_number(const char*& p, Token& t) const {
  TerminatedTyped typed;
  NumberEntry& entry = typed.entry;
  const char* const q = scan_literal(p, end_, typed);
  // Reading *q needs no bound test because the caller has made sure of a terminating byte.
  if (!ends_number(*q)) return false;
  t.number = *entry.finish(10);
  return literal(p, q, t);
}

// Builds the number from a scan already made: `q` is the literal's end and `fraction` the count of
// digits after the point. For `-12.34` with fraction 2, whole_end is q - 3, so 12 is added, then
// the point, then 34. A literal such as `.5` simply adds no whole digits.
bool Tokenizer::long_decimal(const char*& p, const char* q, bool point, std::uint32_t fraction,
                             Token& t) {
  NumberEntry entry;
  const bool negative = *p == kSign;
  const char* const whole = negative ? p + 1 : p;
  if (negative) entry.set_negative();
  // The point, if any, is just before the fraction's digits.
  const char* const whole_end = point ? q - fraction - 1 : q;
  entry.add_digit_chars(whole, static_cast<std::size_t>(whole_end - whole));
  if (point) {
    entry.add_point();
    entry.add_digit_chars(q - fraction, fraction);
  }
  t.number = *entry.finish(10);
  return literal(p, q, t);
}

bool Tokenizer::string(const char*& p, Token& t) const {
  // The opening bracket counts as depth 1, so `[a[b]c]` ends at its last bracket and yields
  // `a[b]c`.
  std::size_t depth = 1;
  const char* q = p + 1;
  for (; q != end_; ++q) {
    if (!is_ascii(*q)) return false;
    if (closes_string(static_cast<unsigned char>(*q), depth)) break;
  }
  if (q == end_) return false;  // a string left open goes on in what follows
  t.op = Token::String;
  t.text = make_text(std::string(p + 1, q));
  p = q + 1;
  return true;
}

// A command and its register name; `!` with its comparison and name. A `!`
// before anything else is a refused shell command, which the character path
// reports.
bool Tokenizer::register_command(const char*& p, Token& t) const {
  const bool negated = *p == kNegate;
  const char* q = negated ? p + 1 : p;
  // The name may still be unread when a buffer ends after the command, so the pair is declined and
  // the scanner waits for the name instead.
  if (end_ - q < 2) return false;
  const char command = q[0];
  const char name = q[1];
  if (negated && !is_comparison(static_cast<unsigned char>(command))) return false;
  if (!is_token_name(static_cast<unsigned char>(name))) return false;
  t.op = register_op(command);
  t.command = command;
  t.name = name;
  t.negated = negated;
  if (is_comparison(static_cast<unsigned char>(command)))
    t.outcomes = commands::branch_outcomes(command, negated);
  p = q + 2;
  return true;
}

namespace {

// Marks the steps that run as one: a loop test's `d1000000>a` or `lc 10>a`.
std::vector<Token> fuse(std::vector<Token> tokens) {
  std::vector<Token> fused;
  fused.reserve(tokens.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    Token& t = tokens[i];
    // `d1000000>a` arrives as Duplicate, Literal and Compare and leaves as one DuplicateCompare
    // with number 1000000, command `>` and compare_name `a`. In `lc 10>a` the token's own name
    // stays `c`, the register to load.
    if ((t.op == Token::Duplicate || t.op == Token::Load) && i + 2 < tokens.size() &&
        tokens[i + 1].op == Token::Literal && tokens[i + 2].op == Token::Compare) {
      Token& literal = tokens[i + 1];
      const Token& comparison = tokens[i + 2];
      t.op = t.op == Token::Duplicate ? Token::DuplicateCompare : Token::LoadCompare;
      t.number = std::move(literal.number);
      // The literal's place is kept beside its value, since push_literal reads the characters
      // again when the input base is not ten.
      t.literal_begin = literal.begin;
      t.literal_end = literal.end;
      t.command = comparison.command;
      t.compare_name = comparison.name;
      t.negated = comparison.negated;
      t.outcomes = comparison.outcomes;
      t.end = comparison.end;
      t.ends_text = comparison.ends_text;
      i += 2;
    }
    fused.push_back(std::move(t));
  }
  return fused;
}

}  // namespace

std::shared_ptr<const TokenCode> TokenCode::compile(std::string_view text) {
  if (text.size() > kMaxText) return nullptr;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const Tokenizer tokenizer(begin, end, Tokenizer::kNoLookBackBound);
  std::vector<Token> tokens;
  const char* p = begin;
  Token t;
  while (tokenizer.next(p, t)) {
    t.ends_text = p == end;
    tokens.push_back(std::move(t));
    // A fresh token keeps fields the next cut does not set, such as `outcomes` or `negated`, from
    // carrying over.
    t = Token{};
  }
  if (tokens.empty()) return nullptr;
  auto code = std::make_shared<TokenCode>();
  code->tokens_ = fuse(std::move(tokens));
  return code;
}

}  // namespace kelvo
