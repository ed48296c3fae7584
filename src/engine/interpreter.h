// The interpreter: the fixed order in which a character is handled, the
// frames of the macros running, and the token cache. Every input runs
// through one token loop (run_tokens), whichever bytes the tokens come from,
// and falls back to the character path (feed) where the tokenizer declines.
#ifndef KELVO_ENGINE_INTERPRETER_H_
#define KELVO_ENGINE_INTERPRETER_H_

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/arithmetic.h"
#include "commands/command.h"
#include "commands/macros.h"
#include "commands/register_commands.h"
#include "commands/stack.h"
#include "engine/byte_input.h"
#include "engine/scanner.h"
#include "engine/tokenizer.h"
#include "state/state.h"

namespace kelvo {

/// How the evaluation of one input ended.
struct InputEnd {
  /// Continue (read to its end), or the Quit / QuitLevels that reached the
  /// top level, or Quit after a failure of the input itself.
  Outcome outcome;
  /// The input could not be read or was not UTF-8; already reported.
  bool failed = false;
  /// An interrupt stopped the run (already reported): the caller drops the
  /// rest of the line and may go on reading.
  bool interrupted = false;
};

class Interpreter {
 public:
  /// Nested macro runs are kept on a heap stack of frames; past this depth a
  /// runaway recursion is stopped with one error instead of eating memory.
  static constexpr std::size_t kMaxMacroDepth = 4'000'000;

  explicit Interpreter(State& state) : state_(state) {}
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  /// Evaluates the bytes of `in` (UTF-8) to their end, a quit request or a
  /// failure of the input. The bytes after the character that asked to quit
  /// are not read.
  template <class Bytes>
  InputEnd evaluate(Bytes& in);

  /// Runs a string as a macro to its end: nested runs, tail replacement and
  /// quit counts. Never returns RunMacro.
  Outcome run_macro(const Outcome& request);

  /// Ends the input: what the scanner holds open is completed as the
  /// characters that close it would complete it (a number is pushed as a
  /// blank would push it, an open string gets its closing brackets and is
  /// pushed, a comment ends) and a command waiting for its register name or
  /// a `!` waiting for its comparison is dropped. The scanner is clean
  /// afterwards. Reports nothing, runs nothing.
  void finish_input();

  /// The character path: one character in the fixed order of handling.
  Outcome feed(char32_t c);

  /// A flag that a signal handler sets to stop what is running. It is
  /// looked at before each command that may take long (see run_tokens), each
  /// pass of a macro or loop and each character of the character path, so a
  /// command in progress completes first, and a run is stopped only when
  /// something is left of it. Null: never interrupted.
  void set_interrupt_flag(volatile std::sig_atomic_t* flag) {
    interrupt_ = flag != nullptr ? flag : &never_interrupted_;
  }

  State& state() { return state_; }
  const State& state() const { return state_; }
  Scanner& scanner() { return scanner_; }
  const Scanner& scanner() const { return scanner_; }

  /// Off, every input runs on the character path alone (tests compare the
  /// two).
  bool use_tokens = true;

 private:
  struct Frame {
    SharedText text;
    std::size_t pos = 0;
    std::uint32_t tail = 0;
    bool from_line = false;
    /// The text's tokens while they run it; pos is then the end of the last
    /// token run, where the character path takes over.
    std::shared_ptr<const TokenCode> code;
    std::size_t next_token = 0;
  };
  class FrameTokens;
  template <class Bytes>
  class StreamTokens;

  template <class Source>
  Outcome run_tokens(Source& src);
  /// What the characters of `t` would do, fed one by one from the clean
  /// state.
  Outcome run_general(const Token& t);
  void push_literal(const Token& t);
  Outcome run_command(char c);
  Outcome run_register_command(char command, char32_t name, bool negated);
  Outcome dispatch(char32_t c);
  void collect_string(char32_t c);

  /// One character (or a run of digits) of the top frame's text.
  Outcome step_text(Frame& f);
  void open_frame(std::vector<Frame>& frames, const Outcome& o);
  /// Acts on what a character or token of the top frame asked for; true
  /// when run_macro is to return `o`.
  bool act(std::vector<Frame>& frames, Outcome& o);
  /// The tokens of `text` (null when it has none), from the cache if there.
  std::shared_ptr<const TokenCode> compiled(const SharedText& text);

  template <class Bytes>
  void take_digit_run(Bytes& in);
  InputEnd input_failure(std::string message);
  bool interrupt_pending() const { return *interrupt_ != 0; }
  /// Whether a pending interrupt has something of `in` to stop: a number or
  /// string half read, or more than blanks left of what is buffered. If not,
  /// those blanks are passed over (in a clean scanner they do nothing), so
  /// they are looked at once.
  template <class Bytes>
  bool interrupt_stops(Bytes& in);
  /// The same for the rest of a macro's text on the character path.
  bool interrupt_stops_run(Frame& f);
  /// Reports the interrupt and drops what the scanner held open; the stack,
  /// the registers and the parameters stay as they are.
  void take_interrupt();

  State& state_;
  Scanner scanner_;
  /// Never null, so that the check before each token is one load and one
  /// compare.
  volatile std::sig_atomic_t* interrupt_ = &never_interrupted_;
  static inline volatile std::sig_atomic_t never_interrupted_ = 0;
  /// Set by take_interrupt, until evaluate has returned it.
  bool interrupted_ = false;

  /// A few recently run texts and their tokens. The weak reference keeps the
  /// address from being reused by another text while the slot names it, so a
  /// live match is always the same text.
  struct CompiledSlot {
    const std::string* key = nullptr;
    std::weak_ptr<const std::string> owner;
    std::shared_ptr<const TokenCode> code;
  };
  static constexpr std::size_t kCompiledSlots = 64;
  std::array<CompiledSlot, kCompiledSlots> compiled_cache_;
};

/// The tokens of an input's bytes, cut as they are read: those the reader
/// has already buffered, up to the first the tokenizer declines.
template <class Bytes>
class Interpreter::StreamTokens {
 public:
  /// Streams are read in large buffers: past this many bytes back from the
  /// end of one, the search for the last byte that can end a number costs
  /// more than it saves (a number cut by the end of the buffer is then left
  /// to the character path, which costs time, never a different result).
  static constexpr std::ptrdiff_t kLookBack = 64;

  explicit StreamTokens(Bytes& in) : in_(in), tokenizer_(load()) {}
  ~StreamTokens() { save(); }
  StreamTokens(const StreamTokens&) = delete;
  StreamTokens& operator=(const StreamTokens&) = delete;

  const Token* next() { return tokenizer_.next(p_, token_) ? &token_ : nullptr; }
  /// The reader moves past what the tokens took: a command may read it.
  void save() {
    in_.skip(static_cast<std::size_t>(p_ - taken_));
    taken_ = p_;
  }
  void save(const Token&) { save(); }
  /// After a command ran: it may have read from the same reader.
  void resume() { tokenizer_ = load(); }
  static bool tail_call(const Token&, const SharedText&) { return false; }

 private:
  Tokenizer load() {
    std::size_t n = 0;
    base_ = reinterpret_cast<const char*>(in_.buffered(n));
    p_ = taken_ = base_;
    return Tokenizer(base_, base_ + n, kLookBack);
  }

  Bytes& in_;
  const char* base_ = nullptr;
  const char* p_ = nullptr;
  const char* taken_ = nullptr;
  Tokenizer tokenizer_;
  Token token_;
};

/// The cached tokens of the top frame's text.
class Interpreter::FrameTokens {
 public:
  explicit FrameTokens(Frame& f)
      : f_(f),
        first_(f.code->tokens().data()),
        next_(first_ + f.next_token),
        last_(first_ + f.code->tokens().size()) {}

  const Token* next() {
    if (next_ != last_) return next_++;
    // The rest of the text, if any, is the character path's.
    if (next_ != first_) f_.pos = offset(next_[-1].end);
    f_.code.reset();
    return nullptr;
  }
  /// The frame keeps its place: after `t`.
  void save(const Token& t) {
    f_.next_token = static_cast<std::size_t>(next_ - first_);
    f_.pos = offset(t.end);
  }
  void resume() {}
  /// The loop that calls itself last: what a tail replacement of the same
  /// text does, without building a request.
  bool tail_call(const Token& t, const SharedText& run) {
    if (!t.ends_text || run.get() != f_.text.get()) return false;
    next_ = first_;
    count_tail(f_);
    return true;
  }

  /// One more tail replacement in the frame. The count saturates, which
  /// keeps "n > t" exact for every 32-bit quit count.
  static void count_tail(Frame& f) {
    if (f.tail != UINT32_MAX) ++f.tail;
  }

 private:
  std::size_t offset(const char* p) const { return static_cast<std::size_t>(p - f_.text->data()); }

  Frame& f_;
  const Token* const first_;
  const Token* next_;
  const Token* const last_;
};

// The one token loop. A token runs by its fast path where it has one and it
// does not decline; otherwise by its general path, which is what its
// characters would do. The fast paths never touch the scanner state or the
// frames, so they loop here without saving the place.
//
// A pending interrupt stops the loop before a command that may take long:
// one on the general path, a product or a quotient, and a loop's next pass.
// The other fast paths (pushes, sums, a product with the number typed right
// before it, loads, stores, comparisons) take a moment each and run to the
// next of those; a check before each of them
// would cost the tightest loops some percent. The callers see interrupted_
// set.
template <class Source>
Outcome Interpreter::run_tokens(Source& src) {
  State& s = state_;
  // Kept in a register for the whole loop, so that a check is one compare.
  const volatile std::sig_atomic_t* const stop = interrupt_;
  while (const Token* t = src.next()) {
    commands::Branch branch;
    const auto name = static_cast<unsigned char>(t->name);
    // A literal's value was formed as typed in base ten.
    if (t->has_literal() && !s.input_base_is_ten()) goto general;
    switch (t->op) {
    case Token::Literal: s.push(t->number); continue;
    case Token::String: s.push(t->text); continue;
    case Token::Add:
      if (commands::add_fast(s)) continue;
      break;
    case Token::Subtract:
      if (commands::subtract_fast(s)) continue;
      break;
    case Token::Multiply:
      if (*stop != 0) goto stopped;
      if (commands::multiply_fast(s)) continue;
      break;
    case Token::Divide:
      if (*stop != 0) goto stopped;
      if (commands::divide_fast(s)) continue;
      break;
    case Token::Duplicate: commands::duplicate_top(s); continue;
    case Token::Load:
      if (commands::load_fast(s, name)) continue;
      break;
    case Token::Store:
      if (commands::store_fast(s, name)) continue;
      break;
    case Token::Compare: branch = commands::compare_fast(s, t->command, name, t->negated); break;
    case Token::JoinNumber:
      if (commands::join_operand_fast(s, t->command, t->number)) continue;
      break;
    case Token::DuplicateCompare:
    case Token::LoadCompare:
      branch = commands::compare_operand_fast(
          s, t->op == Token::DuplicateCompare ? s.peek(0) : commands::register_value(s, name),
          t->number, t->command, static_cast<unsigned char>(t->compare_name), t->negated);
      break;
    case Token::Command:
    case Token::RegisterCommand: break;
    }
    if (branch.done) {
      if (branch.run == nullptr) continue;
      // A loop that is to stop goes the long way, where its next pass stops.
      if (*stop == 0 && src.tail_call(*t, *branch.run)) continue;
      src.save(*t);
      return Outcome::run_macro(*branch.run);
    }
  general:
    if (*stop != 0) goto stopped;
    src.save(*t);
    Outcome o = run_general(*t);
    if (o.kind != Outcome::Continue) return o;
    src.resume();
  }
  return {};
stopped:
  take_interrupt();
  return {};
}

template <class Bytes>
void Interpreter::take_digit_run(Bytes& in) {
  std::size_t n = 0;
  const char* p = reinterpret_cast<const char*>(in.buffered(n));
  in.skip(static_cast<std::size_t>(scanner_.take_digit_run(p, p + n) - p));
}

template <class Bytes>
bool Interpreter::interrupt_stops(Bytes& in) {
  if (!scanner_.clean()) return true;
  std::size_t n = 0;
  const unsigned char* p = in.buffered(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] != ' ' && p[i] != '\t' && p[i] != '\n' && p[i] != '\r') return true;
  }
  // Nothing left but blanks: the last command ran to its end, and the line
  // editor takes the flag down before the next line is read.
  in.skip(n);
  return false;
}

template <class Bytes>
InputEnd Interpreter::evaluate(Bytes& in) {
  for (;;) {
    if (interrupt_pending() && interrupt_stops(in)) take_interrupt();
    if (interrupted_) {
      interrupted_ = false;
      InputEnd end;
      end.interrupted = true;
      return end;
    }
    Outcome o;
    if (use_tokens && scanner_.clean()) {
      StreamTokens<Bytes> tokens(in);
      o = run_tokens(tokens);
      if (interrupted_) continue;
    }
    if (o.kind == Outcome::Continue) {
      const int b = in.next();
      if (b >= 0 && b < 0x80) {
        // ASCII, nearly every byte of a program: no decoding.
        const auto c = static_cast<char32_t>(b);
        if (scanner_.take_digit(c)) {
          take_digit_run(in);
          continue;
        }
        if (scanner_.take_blank(c, state_)) continue;
        o = feed(c);
      } else {
        NextChar n = next_char_from(in, b);
        switch (n.kind) {
        case NextChar::Char: break;
        case NextChar::End: return InputEnd{};
        case NextChar::ReadFailure: return input_failure("I/O error: " + n.message);
        case NextChar::DecodeFailure: return input_failure(std::move(n.message));
        }
        o = feed(n.c);
      }
    }
    if (o.kind == Outcome::RunMacro) o = run_macro(o);
    if (interrupted_) continue;
    if (o.kind == Outcome::Quit || o.kind == Outcome::QuitLevels) return InputEnd{std::move(o)};
  }
}

}  // namespace kelvo

#endif  // KELVO_ENGINE_INTERPRETER_H_
