// The one token loop, and the two sources of its tokens: a stream's bytes,
// cut as they are read, and a macro frame's cached tokens.
#include <string_view>
#include <utility>

#include "commands/arithmetic.h"
#include "commands/macros.h"
#include "commands/register_commands.h"
#include "commands/stack.h"
#include "engine/interpreter.h"
#include "io/utf8.h"

namespace kelvo {

/// The tokens of an input's bytes, cut as they are read: those the reader
/// has buffered, up to the first the tokenizer declines. One tokenizer
/// serves the whole stream; it follows the reader's buffer. The token loop
/// keeps its place in a cursor of its own (held in registers) and gives it
/// back where it stops.
class Interpreter::StreamTokens {
 public:
  /// Streams are read in large buffers: past this many bytes back from the
  /// end of one, the search for the last byte that can end a number costs
  /// more than it saves (a number cut by the end of the buffer is then left
  /// to the character path, which costs time, never a different result).
  static constexpr std::ptrdiff_t kLookBack = 64;

  struct Cursor {
    const char* p;
  };

  explicit StreamTokens(ByteStream& in) : in_(in) { aim(); }
  ~StreamTokens() { save(); }
  StreamTokens(const StreamTokens&) = delete;
  StreamTokens& operator=(const StreamTokens&) = delete;

  Cursor cursor() const { return Cursor{p_}; }
  /// Whether a token follows; take() is then that token.
  bool more(Cursor& c) { return tokenizer_.next(c.p, token_); }
  const Token* take(Cursor&) const { return &token_; }
  /// Where the loop stopped, at the end of the tokens or on an interrupt.
  void stop(const Cursor& c) { p_ = c.p; }
  /// The reader moves past `t`, the last token taken: a command may read.
  void save(const Cursor& c, const Token&) {
    p_ = c.p;
    save();
  }
  /// After a command ran: it may have read from the same reader.
  void resume(Cursor& c) {
    aim();
    c.p = p_;
  }
  static bool tail_call(Cursor&, const Token&, const SharedText&) { return false; }
  static void repeat(Cursor&) {}

  const char* pos() const { return p_; }
  const char* end() const { return end_; }
  bool empty() const { return p_ == end_; }
  void advance_to(const char* p) { p_ = p; }
  /// The reader moves past what was taken.
  void save() {
    in_.skip(static_cast<std::size_t>(p_ - taken_));
    taken_ = p_;
  }
  /// After a command ran on the character path.
  void resume() { aim(); }
  /// The character at pos(), taken; false after a failure of the input,
  /// reported to `reporter`.
  bool next_char(char32_t& c, Reporter& reporter) {
    c = static_cast<unsigned char>(*p_);
    if (c < 0x80) {
      ++p_;
      return true;
    }
    return decode(c, reporter);
  }
  /// Reads the next buffer once this one is used up: the next byte, or
  /// kBytesEnd or kBytesFailed.
  int refill() {
    save();
    const int b = in_.peek();
    if (b >= 0) aim();
    return b;
  }
  const std::string& error_text() const { return in_.error_text(); }

 private:
  /// The character whose lead byte is at pos(), when it is no ASCII.
  bool decode(char32_t& c, Reporter& reporter);
  void aim() {
    std::size_t n = 0;
    const char* base = reinterpret_cast<const char*>(in_.buffered(n));
    p_ = taken_ = base;
    end_ = base + n;
    tokenizer_.aim(base, end_, kLookBack);
  }

  ByteStream& in_;
  const char* p_ = nullptr;
  const char* taken_ = nullptr;
  const char* end_ = nullptr;
  Tokenizer tokenizer_;
  Token token_;
};

/// The cached tokens of the top frame's text.
class Interpreter::FrameTokens {
 public:
  struct Cursor {
    const Token* next;
    const Token* first;
    const Token* last;
    /// Tail replacements done since the frame last took them.
    std::uint64_t tails;
  };

  explicit FrameTokens(Frame& f) : f_(f), text_(f.text.get()) {}
  FrameTokens(const FrameTokens&) = delete;
  FrameTokens& operator=(const FrameTokens&) = delete;

  Cursor cursor() const {
    const Token* first = f_.code->tokens().data();
    return Cursor{first + f_.next_token, first, first + f_.code->tokens().size(), 0};
  }
  /// Whether a token follows; take() is then that token.
  static bool more(const Cursor& c) { return c.next != c.last; }
  static const Token* take(Cursor& c) { return c.next++; }
  /// The end of the tokens: the rest of the text, if any, is the character
  /// path's.
  void stop(Cursor& c) {
    take_tails(c);
    if (c.next == c.last) {
      if (c.next != c.first) f_.pos = offset(c.next[-1].end);
      f_.code.reset();
    }
  }
  /// The frame keeps its place: after `t`.
  void save(Cursor& c, const Token& t) {
    take_tails(c);
    f_.next_token = static_cast<std::size_t>(c.next - c.first);
    f_.pos = offset(t.end);
  }
  static void resume(Cursor&) {}
  /// The loop that calls itself last: what a tail replacement of the same
  /// text does, without building a request.
  bool tail_call(Cursor& c, const Token& t, const SharedText& run) const {
    if (!t.ends_text || run.get() != text_) return false;
    repeat(c);
    return true;
  }
  /// The tail call again, its register known to hold this text still.
  static void repeat(Cursor& c) {
    c.next = c.first;
    ++c.tails;
  }

 private:
  std::size_t offset(const char* p) const { return static_cast<std::size_t>(p - text_->data()); }
  /// The count saturates, which keeps "n > t" exact for every 32-bit quit
  /// count.
  void take_tails(Cursor& c) {
    const std::uint64_t tail = f_.tail + c.tails;
    f_.tail = tail > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(tail);
    c.tails = 0;
  }

  Frame& f_;
  const std::string* const text_;
};

// A token runs by its fast path where it has one and it does not decline;
// otherwise by its general path, which is what its characters would do.
// The fast paths never touch the scanner state or the frames, so they loop
// here without saving the place. Before each token, the interrupt.
//
// A literal's value was formed as typed in base ten: in another input base
// it takes the general path. Which of the two loops runs is decided on
// entry; only a general command can change the base, and the loop in base
// ten returns after one that did (its caller comes back at once, since its
// source has not declined).
template <class Source>
Outcome Interpreter::run_tokens(Source& src) {
  return state_.input_base_is_ten() ? run_tokens_in<true>(src) : run_tokens_in<false>(src);
}

// A token runs by its fast path where it has one and it does not decline;
// otherwise by its general path, which is what its characters would do.
// The fast paths never touch the scanner state or the frames, so they loop
// here without saving the place. Before each token, the interrupt.
//
// `verified` is the loop test whose register was seen to hold this very
// text, since the last command that may have written a register: taken
// again, it repeats the text without looking.
template <bool kBaseTen, class Source>
Outcome Interpreter::run_tokens_in(Source& src) {
  State& s = state_;
  const TypedValues typed(s);
  volatile std::sig_atomic_t* const interrupt = interrupt_;
  typename Source::Cursor c = src.cursor();
  const Token* verified = nullptr;
  while (src.more(c)) {
    const Token* const t = src.take(c);
    if (*interrupt != 0) return interrupted(src, c);
    commands::Branch branch;
    const Value* compared = nullptr;
    bool done = false;
    if (!kBaseTen && t->has_literal()) goto general;
    switch (t->op) {
    case Token::Literal: typed.push(t->number); continue;
    case Token::String: typed.push(t->text); continue;
    case Token::Duplicate: commands::duplicate_top(s); continue;
    case Token::Fast: done = t->fast(s); break;
    case Token::JoinNumber: done = commands::join_operand_fast(s, t->command, t->number); break;
    case Token::Load: done = commands::load_fast(s, t->register_name()); break;
    case Token::Store: done = store(*t, verified); break;
    case Token::Compare:
      branch = commands::compare_fast(s, t->command, t->register_name(), t->negated);
      break;
    case Token::DuplicateCompare: compared = s.peek(0); goto compare;
    case Token::LoadCompare:
      compared = commands::register_value(s, t->register_name());
    compare:
      if (loop_test(*t, compared, verified, branch)) {
        src.repeat(c);
        continue;
      }
      break;
    case Token::Command:
    case Token::RegisterCommand: break;
    default: __builtin_unreachable();  // every op is listed: no range test
    }
    if (done) continue;
    if (branch.done) {
      if (branch.run == nullptr) continue;
      if (src.tail_call(c, *t, *branch.run)) {
        verified = t;
        continue;
      }
      src.save(c, *t);
      return Outcome::run_macro(*branch.run);
    }
  general:
    src.save(c, *t);
    if (Outcome o = run_general(*t); o.kind != Outcome::Continue) return o;
    src.resume(c);
    verified = nullptr;
    if (s.input_base_is_ten() != kBaseTen) return {};
  }
  src.stop(c);
  return {};
}

// A loop's test, compared in place: `branch` is what it runs (done and
// nothing when it is not taken, not done when it declines). True when it is
// `verified`, taken again: the text repeats.
[[gnu::always_inline]] inline bool Interpreter::loop_test(const Token& t, const Value* compared,
                                                          const Token* verified,
                                                          commands::Branch& branch) const {
#ifdef KELVO_FAST_PATHS_OUT_OF_LINE
  // The fuzz build's harness bounds a loop through this call.
  (void)verified;
  branch = commands::compare_operand_fast(state_, compared, t.number, t.outcomes,
                                          static_cast<unsigned char>(t.compare_name));
#else
  const int taken = commands::operand_comparison(compared, t.number, t.outcomes);
  if (taken == 0) branch = commands::Branch{true, nullptr};
  if (taken <= 0) return false;
  if (&t == verified) return true;
  branch = commands::taken_branch(state_, static_cast<unsigned char>(t.compare_name));
#endif
  return false;
}

// A store: the register changes, and the loop test is looked at again.
[[gnu::always_inline]] inline bool Interpreter::store(const Token& t, const Token*& verified) {
  verified = nullptr;
  return commands::store_fast(state_, t.register_name());
}

template <class Source>
Outcome Interpreter::interrupted(Source& src, typename Source::Cursor& c) {
  src.stop(c);
  take_interrupt();
  return {};
}

bool Interpreter::StreamTokens::decode(char32_t& c, Reporter& reporter) {
  unsigned char bytes[4];
  const std::size_t want = utf8_announced_length(static_cast<unsigned char>(*pos()));
  std::size_t have = 0;
  bool at_end = false;
  while (have < want) {
    if (empty()) {
      const int b = refill();
      if (b == kBytesFailed) {
        reporter.report(ErrorKind::InputReadFailed, error_text());
        return false;
      }
      if (b == kBytesEnd) {
        at_end = true;
        break;
      }
    }
    bytes[have++] = static_cast<unsigned char>(*pos());
    advance_to(pos() + 1);
  }
  const std::string_view taken(reinterpret_cast<const char*>(bytes), have);
  const std::size_t ok = utf8_valid_prefix(taken);
  if (ok == have && have == utf8_lead_length(bytes[0])) {
    std::size_t at = 0;
    c = utf8_decode(taken, at);
    return true;
  }
  std::string list;
  for (std::size_t i = 0; i < have; ++i) {
    if (i > 0) list += ", ";
    list += std::to_string(bytes[i]);
  }
  if (ok == have && at_end) {
    reporter.report(ErrorKind::InputCutShort, std::move(list));
  } else {
    reporter.report(Diagnostic{ErrorKind::InputNotUtf8, static_cast<char32_t>(ok == 0 ? 1 : ok),
                               std::move(list)});
  }
  return false;
}

Outcome Interpreter::run_frame_tokens(Frame& f) {
  FrameTokens tokens(f);
  return run_tokens(tokens);
}

InputEnd Interpreter::evaluate(ByteStream& in) {
  StreamTokens w(in);
  for (;;) {
    if (w.empty()) {
      const int b = w.refill();
      if (b == kBytesEnd) return {};
      if (b == kBytesFailed) {
        state_.reporter.report(ErrorKind::InputReadFailed, w.error_text());
        return InputEnd{Outcome::quit(0), true};
      }
    }
    Outcome o;
    if (use_tokens_ && scanner_.clean()) o = run_tokens(w);
    if (o.kind == Outcome::Continue && !interrupted_ && !w.empty() && !step_char(w, o)) {
      return InputEnd{Outcome::quit(0), true};
    }
    if (o.kind == Outcome::RunMacro) {
      w.save();
      o = run_macro(o);
      w.resume();
    }
    if (interrupted_) {
      interrupted_ = false;
      InputEnd end;
      end.interrupted = true;
      return end;
    }
    if (o.kind == Outcome::Quit || o.kind == Outcome::QuitLevels) return InputEnd{std::move(o)};
  }
}

}  // namespace kelvo
