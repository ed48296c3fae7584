// The interpreter: it dispatches what the scanner or a token asks for, runs
// the frames of the macros, and keeps the token cache. Every input runs
// through one token loop, whichever bytes the tokens come from, and falls
// back to the scanner a character at a time where the tokenizer declines.
// Its parts live by unit: the token loop (token_loop.h), a stream's input
// (stream_input.h) and the macro runner (macro_runner.h).
#ifndef KELVO_ENGINE_INTERPRETER_H_
#define KELVO_ENGINE_INTERPRETER_H_

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commands/command.h"
#include "commands/macros.h"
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
  /// An interrupt or a limit stopped the run (already reported): the caller
  /// drops the rest of the line and may go on reading.
  bool interrupted = false;
  /// What stopped it: Interrupted, StepLimit or MemoryLimit.
  ErrorKind stop = ErrorKind::Interrupted;
};

/// The word that stops a run: raised by a signal handler (a lock-free
/// atomic is safe there), by another thread, or by a size check that found
/// a result beyond a limit of the run. Zero: nothing to stop.
using StopFlag = std::atomic<int>;
static_assert(StopFlag::is_always_lock_free, "a signal handler stores into the word");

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
  /// are not taken.
  template <ByteSource B>
  InputEnd evaluate(B& in) {
    ByteStream stream(in);
    return evaluate(stream);
  }
  InputEnd evaluate(ByteStream& in);

  /// Runs a string as a macro to its end: nested runs, tail replacement and
  /// quit counts. Never returns RunMacro.
  Outcome run_macro(const Outcome& request);

  /// Ends the input: what the scanner holds open is completed as the
  /// characters that close it would complete it (see Scanner::finish).
  /// Reports nothing, runs nothing.
  void finish_input() { scanner_.finish(typed()); }

  /// One character: what the scanner asks for, dispatched.
  Outcome feed(char32_t c) { return dispatch(scanner_.take(c, typed())); }

  /// A flag that a signal handler sets to stop what is running. It is
  /// looked at before each command (each token, each character that may run
  /// something), so a command in progress completes first, and the
  /// interrupt is taken and reported only when something is left to stop.
  /// Null: the interpreter's own word, which request_stop raises.
  void set_interrupt_flag(StopFlag* flag) { interrupt_ = flag != nullptr ? flag : &own_stop_; }
  /// Raises the interpreter's own word: what runs now, or else the next run,
  /// stops at its next command. From any thread, or a signal handler.
  void request_stop() noexcept { own_stop_.store(kStopInterrupt, std::memory_order_relaxed); }

  /// What each evaluate() may spend before it is stopped; 0 is no bound.
  /// A step is one command run: a character that is a command (with the
  /// register name or comparison it takes), in the input and in macros
  /// alike; a number or string pushed is none, a fused token counts the
  /// commands it stands for, and an operation on long numbers counts
  /// further steps for its work (number/limits.cc). The memory is what
  /// State::held_bytes counts, with the macros running: once a command has
  /// made it grow past the limit the run stops before the next command, and
  /// a size check refuses a long result that would pass it.
  struct Limits {
    std::uint64_t steps = 0;
    std::uint64_t memory = 0;
  };
  void set_limits(const Limits& limits) {
    limits_ = limits;
    budgeted_ = limits.steps != 0 || limits.memory != 0;
    state_.count_held(budgeted_);
  }

  State& state() { return state_; }
  const State& state() const { return state_; }
  const Scanner& scanner() const { return scanner_; }
  /// Drops what the scanner holds open (a string, a number, a comment, a
  /// command waiting for its register name, a `!`), as after an input that
  /// ended on bytes that are not UTF-8.
  void drop_open_input() { scanner_.reset(); }

 private:
  friend class InterpreterProbe;  // tests: the character path alone

  // The macro frames (macro_runner.h) and the stream's tokens and
  // characters (stream_input.h).
  struct Frame;
  class FrameTokens;
  class FrameChars;
  class StreamTokens;

  /// The one token loop over a stream's bytes or a frame's tokens.
  template <class Source>
  Outcome run_tokens(Source& src);
  /// kBudgeted: the copy that counts the steps and the memory, run only
  /// while a limit is set, so that the other pays nothing for them.
  template <bool kBaseTen, bool kBudgeted, class Source>
  Outcome run_tokens_in(Source& src);
  bool loop_test(const Token& t, const Value* compared, const Token* verified,
                 commands::Branch& branch) const;
  bool store(const Token& t, const Token*& verified);
  bool join_counted(const Token& t);
  template <class Source>
  Outcome interrupted(Source& src, typename Source::Cursor& c);
  template <class Source>
  Outcome over_budget(Source& src, typename Source::Cursor& c, const Token& t);
  /// Whether the limits let `commands` more commands run, which are then
  /// counted; false with the limit in stop_kind_.
  bool within_budget(std::uint64_t commands);
  /// What `t` does before the first of its commands past the first
  /// `commands`: the parts of a fused token the step limit lets run.
  void run_parts(const Token& t, std::uint64_t commands);
  /// The bytes of the memory limit: the state's and the running macros'.
  std::uint64_t held_bytes() const;
  /// evaluate() under the limits.
  InputEnd evaluate_limited(ByteStream& in);
  InputEnd evaluate_stream(ByteStream& in);
  /// The top frame's tokens, from where it stands.
  Outcome run_frame_tokens(Frame& f);
  /// What the characters of `t` would do, fed one by one from the clean
  /// state.
  Outcome run_general(const Token& t);
  void push_literal(const Token& t);
  Outcome dispatch(const Scanned& k);
  Outcome run_command(char32_t c);
  Outcome run_register_command(char32_t command, char32_t name, bool negated);

  /// The one character step: a character (or a run of a literal's bytes)
  /// of `in`, a stream's bytes or a frame's text, what it asks for in `o`;
  /// false after a failure of the input, already reported.
  template <class Chars>
  bool step_char(Chars& in, Outcome& o);
  void open_frame(std::vector<Frame>& frames, const Outcome& o);
  /// Acts on what a character or token of the top frame asked for; true
  /// when run_macro is to return `o`.
  bool act(std::vector<Frame>& frames, Outcome& o);
  /// A Quit or QuitLevels leaves the top frame.
  static bool leave_frame(std::vector<Frame>& frames, Outcome& o);
  /// The tokens of `text` (null when it has none), from the cache if there.
  std::shared_ptr<const TokenCode> compiled(const SharedText& text);

  TypedValues typed() { return TypedValues(state_); }
  bool interrupt_pending() const { return interrupt_->load(std::memory_order_relaxed) != 0; }
  /// Takes the stop word down and stops the run for what raised it.
  void take_interrupt();
  /// Stops the run: reports `why` when asked to, and drops what the scanner
  /// held open; the stack, the registers and the parameters stay as they
  /// are, and every running macro is abandoned.
  void stop_run(ErrorKind why, bool report);

  // The values of the stop word: an interrupt (any value but these two, as
  // a signal handler sets it), and a size check's refusal for a limit,
  // which it has reported.
  static constexpr int kStopInterrupt = 1;
  static constexpr int kStopMemory = 2;
  static constexpr int kStopSteps = 3;

  State& state_;
  Scanner scanner_;
  StopFlag own_stop_{0};
  StopFlag* interrupt_ = &own_stop_;
  /// Set by stop_run, until evaluate has returned it, with its reason.
  bool interrupted_ = false;
  ErrorKind stop_kind_ = ErrorKind::Interrupted;
  Limits limits_;
  bool budgeted_ = false;
  /// The steps the run may still take, and the account when the last
  /// command was about to run: a command that adds nothing to a state past
  /// the memory limit (one that drops values) still runs.
  std::uint64_t steps_left_ = 0;
  std::uint64_t last_held_ = 0;
  /// The frames of the macros running, while run_macro runs them.
  const std::vector<Frame>* frames_ = nullptr;
  /// Off only in tests that compare the character path with the tokens.
  bool use_tokens_ = true;

  /// A few recently run texts and their tokens. The weak reference keeps the
  /// address from being reused by another text while the slot names it, so a
  /// live match is always the same text.
  struct CompiledSlot {
    const std::string* key = nullptr;
    WeakText owner;
    std::shared_ptr<const TokenCode> code;
  };
  static constexpr std::size_t kCompiledSlots = 64;
  std::array<CompiledSlot, kCompiledSlots> compiled_cache_;
};

inline bool Interpreter::within_budget(std::uint64_t commands) {
  if (limits_.memory != 0) {
    const std::uint64_t held = held_bytes();
    const bool grew = held > last_held_;
    last_held_ = held;
    if (grew && held > limits_.memory) {
      stop_kind_ = ErrorKind::MemoryLimit;
      return false;
    }
  }
  if (limits_.steps != 0) {
    if (commands > steps_left_) {
      stop_kind_ = ErrorKind::StepLimit;
      return false;
    }
    steps_left_ -= commands;
  }
  return true;
}

template <class Chars>
bool Interpreter::step_char(Chars& in, Outcome& o) {
  const char* const p = in.pos();
  if (interrupt_pending() && !scanner_.inert(static_cast<unsigned char>(*p))) {
    take_interrupt();
    return true;
  }
  // The digits of a number, and its point, go in at once.
  const char* const q = scanner_.take_literal_run(p, in.end());
  if (q != p) {
    in.advance_to(q);
    return true;
  }
  char32_t c = 0;
  if (!in.next_char(c, state_.reporter)) return false;
  const Scanned k = scanner_.take(c, typed());
  if (k.kind == Scanned::Nothing) return true;
  if (budgeted_ && !within_budget(1)) {
    stop_run(stop_kind_, true);
    return true;
  }
  // A command may read from the same reader (`?` does).
  in.save();
  o = dispatch(k);
  in.resume();
  return true;
}

}  // namespace kelvo

#endif  // KELVO_ENGINE_INTERPRETER_H_
