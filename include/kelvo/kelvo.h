// Embedding the kelvo calculator in a C++ program (C++17 or later).
//
//   #include <kelvo/kelvo.h>
//
//   kelvo::Embedded calc;                  // output is collected in a string
//   calc.feed("2k 1 3/p");                 // any text of the command language
//   std::string shown = calc.take_output();  // ".33\n"
//   calc.stack();                          // {{false, ".33"}}: top first
//
// Values can also be pushed, read and stored without writing command text:
//
//   calc.push_number("1.25");              // or calc.push_number(int64)
//   calc.push_string("hello");
//   std::optional<kelvo::Item> top = calc.pop();  // top->text() == "hello"
//   calc.set_register('a', kelvo::Item::number(42));
//
// A calculator built with an output handler gives every delivered piece of
// output to the handler instead of collecting it:
//
//   kelvo::Embedded calc([](std::string_view bytes) { std::cout << bytes; });
//
// Text is evaluated exactly as the input of the kelvo program: it is decoded
// as UTF-8, errors are written as "name: message" lines among the results
// (or given to an error handler instead, see set_error_handler) and never
// stop the evaluation, and macros run. Successive calls of feed() continue
// one input, as the lines of one file do: the state (stack, registers, scale
// and bases) carries over, and so does a number or string left open, so
// feed("0") then feed("17 +") reads 017. end_input() ends the input there;
// bytes that are not UTF-8 end it too, and drop what was left open (see
// FeedEnd::BadInput).
// The calculator is not thread-safe; use one object per thread. Link with
// the CMake target kelvo::kelvo (find_package(kelvo)) or with
// `pkg-config --cflags --libs kelvo`; embedding.md (in the docs of the
// sources, and share/doc/kelvo once installed) is the whole guide.
// Below C++17 the one #error is all a compiler says: the rest of the header
// is skipped, so no error on what it would not understand follows.
#if !defined(__cplusplus) || __cplusplus < 201703L
#error "<kelvo/kelvo.h> needs C++17 or later: compile with -std=c++17 (or newer)"
#elif !defined(KELVO_KELVO_H_)
#define KELVO_KELVO_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#define KELVO_API __attribute__((visibility("default")))

namespace kelvo {

/// How one call of Embedded::feed ended. The values are fixed: a later
/// version adds values, never renumbers these.
enum class FeedEnd {
  /// The text was evaluated to its end.
  Done = 0,
  /// A `Q` reached the top level: the rest of the text was dropped. The
  /// calculator takes further text as usual.
  LeftInput = 1,
  /// A `q` reached the top level: the rest of the text was dropped and the
  /// calculator is finished (see Embedded::finished).
  Quit = 2,
  /// The text is not UTF-8. What came before the bad bytes was evaluated and
  /// the error line "name: error reading from input: ..." was written; the
  /// rest of the text was dropped, and so was what the scanner held open
  /// when the bad bytes came: a number being typed and a string are not
  /// pushed, a comment ends, a command waiting for its register name (or a
  /// `!` for its comparison) is forgotten. The calculator takes further
  /// text, which starts afresh.
  BadInput = 3,
  /// The run was stopped before its end: FeedResult::stop says why (an
  /// interrupt, the step or memory limit, or memory that could not be had).
  /// The operation under way when the stop came either completed or left
  /// the state as it was before it; the stack, the registers and the
  /// parameters are as the run left them, the rest of the text and every
  /// running macro were dropped, and so was what the scanner held open. The
  /// calculator takes further text, which starts afresh.
  Stopped = 4,
};

/// One stack value as the `p` command shows it: a string's bytes, or a
/// number's text in the current output base (in base 10 while the output
/// base is above 36, where number text is not defined).
struct StackItem {
  bool is_string = false;
  std::string text;

  friend bool operator==(const StackItem& a, const StackItem& b) {
    return a.is_string == b.is_string && a.text == b.text;
  }
  friend bool operator!=(const StackItem& a, const StackItem& b) { return !(a == b); }
};

/// What a diagnostic is about. The front end's own (a file that cannot be
/// opened, an option without its value) never reach a calculator. The values
/// are fixed: a later version adds codes, never renumbers these.
enum class ErrorCode {
  // Operands.
  StackEmpty = 0,
  NonNumeric = 1,
  DivideByZero = 2,
  RemainderByZero = 3,
  NegativeExponent = 4,
  RootOfString = 5,
  RootOfNegative = 6,
  BadQuitCount = 7,
  BadIndex = 8,
  // Parameters.
  ScaleRange = 9,
  ScaleOverflow = 10,
  InputBaseRange = 11,
  OutputBaseRange = 12,
  OutputBaseOverflow = 13,
  BaseTooLarge = 14,
  // Sizes the numbers refuse.
  TooLarge = 15,
  ShiftTooLarge = 16,
  RootTooCostly = 17,
  // Registers.
  InvalidRegister = 18,
  EmptyRegister = 19,
  EmptyStackRegister = 20,
  // Characters of the input.
  Unimplemented = 21,
  ShellRefused = 22,
  NestingTooDeep = 23,
  // Warnings: the command still ran.
  ScaleInBase = 24,
  ScaleInExponent = 25,
  ScaleInModulus = 26,
  // The lines that `?` reads, and the text fed.
  LineReadFailed = 27,
  LineNotUtf8 = 28,
  LineTooLong = 29,
  InputFailed = 30,
  // What stopped a run before its end (FeedEnd::Stopped).
  /// Embedded::interrupt was called.
  Interrupted = 31,
  /// The run reached the step limit (Embedded::set_step_limit).
  StepLimit = 32,
  /// The run's values would have held more than the memory limit
  /// (Embedded::set_memory_limit).
  MemoryLimit = 33,
  /// Memory could not be had from the system.
  OutOfMemory = 34,
};

/// How one call of Embedded::feed ended, and how many diagnostics (errors
/// and warnings) it reported. Converts to its FeedEnd, so a caller that
/// compares the result with a FeedEnd or switches on it needs no change.
struct FeedResult {
  FeedEnd end = FeedEnd::Done;
  std::size_t errors = 0;
  /// With FeedEnd::Stopped, what stopped the run: ErrorCode::Interrupted,
  /// StepLimit, MemoryLimit or OutOfMemory. None for any other end.
  std::optional<ErrorCode> stop;

  operator FeedEnd() const { return end; }  // NOLINT(google-explicit-constructor)
};

/// A value of the stack or of a register, typed: a number or a string.
class KELVO_API Item {
 public:
  /// The number written in `decimal`: an optional sign (`-` or `_`), digits
  /// and at most one point, with at least one digit ("12", "-1.50", ".5",
  /// "3."). Always read in base ten, whatever the input base. Throws
  /// std::invalid_argument for any other text.
  static Item number(std::string_view decimal);
  /// The whole number `value`, scale 0.
  static Item number(std::int64_t value);
  /// A string of any bytes.
  static Item string(std::string bytes);

  bool is_number() const { return !is_string_; }
  bool is_string() const { return is_string_; }
  /// A string's bytes, or a number's text in base ten whatever the output
  /// base, as `p` prints it in base ten: "-" for a negative number, no zero
  /// before the point, every digit of its scale ("-.50", "12", ".000").
  const std::string& text() const { return text_; }
  /// A number's scale: the digits after its point (2 for 1.50); 0 for a
  /// string.
  std::uint32_t scale() const { return scale_; }
  /// A number's exact value when it is whole (3.00 is) and fits a 64-bit
  /// signed integer; none for a string and for any other number.
  std::optional<std::int64_t> integer() const { return integer_; }

  friend bool operator==(const Item& a, const Item& b) {
    return a.is_string_ == b.is_string_ && a.text_ == b.text_ && a.scale_ == b.scale_;
  }
  friend bool operator!=(const Item& a, const Item& b) { return !(a == b); }

 private:
  friend class Embedded;
  Item(bool is_string, std::string text, std::uint32_t scale, std::optional<std::int64_t> integer)
      : is_string_(is_string), text_(std::move(text)), scale_(scale), integer_(integer) {}

  bool is_string_ = false;
  std::string text_;
  std::uint32_t scale_ = 0;
  std::optional<std::int64_t> integer_;
};

/// One diagnostic: what it is about, and its message as the output line
/// would show it, without the program name and the line feed ("divide by
/// zero", "'a' (0141) unimplemented").
struct Error {
  ErrorCode code = ErrorCode::StackEmpty;
  std::string text;
};

class KELVO_API Embedded {
 public:
  /// Receives output as it is delivered: at each line feed, and at the end
  /// of every feed() for a last piece without one.
  using OutputHandler = std::function<void(std::string_view bytes)>;
  /// Gives the `?` command its line: the bytes to run (normally ending in a
  /// line feed), or none when there is no more input, which `?` takes as an
  /// empty line.
  using LineSource = std::function<std::optional<std::string>()>;
  /// Receives each diagnostic as it is reported.
  using ErrorHandler = std::function<void(const Error& error)>;

  /// A calculator whose output is collected for take_output(). The program
  /// name begins every error line.
  explicit Embedded(std::string program_name = "kelvo");
  /// A calculator whose output goes to `on_output`. An exception thrown by
  /// the handler leaves feed() and the calculator's state undefined.
  explicit Embedded(OutputHandler on_output, std::string program_name = "kelvo");
  ~Embedded();
  /// A moved-from calculator may only be destroyed or assigned to.
  Embedded(Embedded&&) noexcept;
  Embedded& operator=(Embedded&&) noexcept;
  Embedded(const Embedded&) = delete;
  Embedded& operator=(const Embedded&) = delete;

  /// Evaluates `text`, as the continuation of the text fed before (see
  /// end_input). All output it produced has been delivered (or collected)
  /// when feed() returns. Once finished(), does nothing and returns
  /// FeedEnd::Quit with no errors.
  FeedResult feed(std::string_view text);

  /// Ends the input, as if the text fed so far were followed by what
  /// completes it: a number being typed is pushed, a string left open is
  /// closed (nested brackets too, as if each got its `]`) and pushed, a
  /// comment ends, and a command still waiting for its register name (or a
  /// `!` for its comparison) is dropped. The next feed() starts afresh.
  /// Reports nothing and runs nothing.
  void end_input();

  /// True after a `q` reached the top level.
  bool finished() const;

  // Stopping a run. A stop is looked at before every command the run
  // executes, in the text, in macros and in loops; the operation under way
  // completes first. feed() then returns FeedEnd::Stopped with the reason
  // in FeedResult::stop, and the stop is reported as a diagnostic like any
  // other ("interrupted", "step limit reached", "memory limit reached").

  /// Asks the run under way, or else the next one, to stop. May be called
  /// from any thread and from a signal handler: it only stores into a
  /// lock-free atomic word, and never allocates.
  void interrupt() noexcept;
  /// At most `commands` steps in each following feed() (0, the default,
  /// means no limit). A step is one command executed: a character that is a
  /// command, with the register name or comparison it takes (`+`, `sa`,
  /// `!<b`), in the text and in macros alike. A number or string pushed, a
  /// blank and a comment are none. With a limit of n, n commands run and the
  /// run stops before the next, the numbers typed before it pushed. An
  /// operation on long numbers counts its work as well: one step more for
  /// each 4,096 bits of a result (or a printed text) of that size or more,
  /// and a modular power one for each 4,096 products of two 64-bit words.
  void set_step_limit(std::uint64_t commands) noexcept;
  /// At most `bytes` held by the stack, the registers, their arrays and the
  /// macros running, in each following feed() (0, the default, means no
  /// limit): each value counts its slot and its number's or string's bytes
  /// (each copy in full). Once a command takes the count past the limit the
  /// run stops before the next command; a command whose result of 4,096
  /// bits or more would not fit is refused before it is made, reports
  /// "memory limit reached" and stops the run. A command that adds nothing
  /// (a pop, `c`) still runs above the limit.
  void set_memory_limit(std::size_t bytes) noexcept;

  /// The output collected since the last call, which is then forgotten.
  /// Always empty for a calculator with an output handler.
  std::string take_output();

  /// Number of values on the stack.
  std::size_t depth() const;
  /// The stack, top first.
  std::vector<StackItem> stack() const;

  /// Where `?` reads its lines. Without a source, `?` reads an empty line.
  void set_line_source(LineSource source);

  /// Gives every diagnostic to `handler` instead of writing its line into
  /// the output; an empty handler writes the lines again. feed() counts
  /// the diagnostics either way. An exception thrown by the handler leaves
  /// feed() and the calculator's state undefined.
  void set_error_handler(ErrorHandler handler);

  // The typed calls below act on the state directly: they neither read nor
  // complete what feed() left open, and write no output.

  /// Pushes a number (see Item::number for the text) or a string.
  void push(const Item& item);
  void push_number(std::string_view decimal);
  void push_number(std::int64_t value);
  void push_string(std::string_view bytes);
  /// The top of the stack, or none when the stack is empty.
  std::optional<Item> top() const;
  /// The top of the stack, removed; none (and nothing removed) when empty.
  std::optional<Item> pop();

  /// The scale `k` sets: fraction digits of a quotient, a root or a power.
  std::uint32_t scale() const;
  void set_scale(std::uint32_t scale);
  /// The base numbers typed in feed() are read in; 2 to 16, any other value
  /// throws std::invalid_argument.
  std::uint32_t input_base() const;
  void set_input_base(std::uint32_t base);
  /// The base numbers are printed in; at least 2 (above 36 there is no
  /// number text and printing a number is refused, as with `o`), any other
  /// value throws std::invalid_argument.
  std::uint32_t output_base() const;
  void set_output_base(std::uint32_t base);

  /// The value `l` would push from the register named by the character
  /// `name` (its top level's value); none when it has none.
  std::optional<Item> register_value(unsigned char name) const;
  /// Stores `value` in the register, as `s` does: the top level's value
  /// (and its array) is replaced, or a first level is made.
  void set_register(unsigned char name, const Item& value);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// How many threads an operation on huge numbers (some hundred thousand digits
/// and more) may use, for every calculator of the process: 1 keeps each on
/// the calling thread; 0, the default, takes KELVO_THREADS from the
/// environment when set, else the CPUs the process may run on. Call it
/// while no calculator is evaluating.
KELVO_API void set_thread_count(unsigned count);

}  // namespace kelvo

#endif  // KELVO_KELVO_H_
