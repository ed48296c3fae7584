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
// feed("0") then feed("17 +") reads 017, and a character may be split
// between two texts. end_input() ends the input there; bytes that are not
// UTF-8 end it too, and drop what was left open (see FeedEnd::BadInput).
//
// The typed calls refuse at compile time what would lose its meaning: a
// floating-point value (not exact: pass decimal text), bool, char and the
// other character types (a character is no number), and an enumeration,
// wherever a number is taken; every integer type is taken exactly. A value
// of the right type but out of range (a negative scale) throws
// std::invalid_argument.
// A calculator is not thread-safe: use one object per thread, as many as
// wanted (their huge operations share the process's threads, one at a
// time). What the library sets for the whole process, and how to turn it
// off, is said at set_memory_functions and set_thread_count below.
//
// Errors. Memory that runs out during feed() stops the run with
// ErrorCode::OutOfMemory; no call aborts the process or ends it. The calls
// that may throw say so: every other one throws nothing but std::bad_alloc
// when memory runs out (the calculator's state is then as before the
// call), and the destructor, the moves, interrupt() and the limits' setters
// throw nothing. Link with
// the CMake target kelvo::kelvo (find_package(kelvo)) or with
// `pkg-config --cflags --libs kelvo`; embedding.md (in the docs of the
// sources; installed in share/doc/kelvo by `make install`, and in
// share/doc/libkelvo-dev by the package) is the whole guide.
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
#include <type_traits>
#include <utility>
#include <vector>

#define KELVO_API __attribute__((visibility("default")))

// The version of this header. kelvo::version() and kelvo::version_number()
// give the library's, which a host built against an older header may run
// with. The number is major, minor and patch in one value that grows with
// each release: major * 0x1000000 + minor * 0x100 + patch.
#define KELVO_VERSION_MAJOR 1
#define KELVO_VERSION_MINOR 0
#define KELVO_VERSION_PATCH 2
#define KELVO_VERSION_STRING "1.0.2"
#define KELVO_VERSION_NUMBER \
  ((KELVO_VERSION_MAJOR << 24) | (KELVO_VERSION_MINOR << 8) | KELVO_VERSION_PATCH)

namespace kelvo {

/// The library's version, "1.0.2": the value KELVO_VERSION_STRING had when
/// the library was built.
KELVO_API const char* version() noexcept;
/// The library's version as KELVO_VERSION_NUMBER counts it.
KELVO_API std::uint32_t version_number() noexcept;

namespace detail {

// What the typed calls take as a number, and what they refuse to compile.
// A character type holds a character, not its code as a number; bool is no
// number either. signed char and unsigned char are std::int8_t and
// std::uint8_t, so they count as integers.
template <class T>
inline constexpr bool is_character_v = std::is_same_v<T, char> || std::is_same_v<T, wchar_t> ||
                                       std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>
#if defined(__cpp_char8_t)
                                       || std::is_same_v<T, char8_t>
#endif
    ;
template <class T>
inline constexpr bool is_integer_v =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !is_character_v<T>;
template <class T>
using IfInteger = std::enable_if_t<is_integer_v<T>, int>;
// Everything else is refused, not converted: floating point, bool, the
// character types, and whatever converts to an integer on the way (an
// enumeration, a wider integer that is no standard type).
template <class T>
using IfNoInteger = std::enable_if_t<!is_integer_v<T>, int>;
// Where text is taken too.
template <class T>
using IfNoNumber =
    std::enable_if_t<!is_integer_v<T> && !std::is_convertible_v<T, std::string_view>, int>;
// A register name may be a character as well.
template <class T>
inline constexpr bool is_name_v = std::is_integral_v<T> && !std::is_same_v<T, bool>;
template <class T>
using IfName = std::enable_if_t<is_name_v<T>, int>;
template <class T>
using IfNoName = std::enable_if_t<!is_name_v<T>, int>;

/// An integer of any type, exactly: its sign and its magnitude. The typed
/// calls pass it to the library, which checks the range a call accepts.
struct AnyInteger {
  bool negative = false;
  std::uint64_t magnitude = 0;
};
template <class T>
constexpr AnyInteger any_integer(T value) noexcept {
  static_assert(sizeof(T) <= sizeof(std::uint64_t),
                "kelvo: an integer wider than 64 bits: pass it as decimal text");
  if constexpr (std::is_signed_v<T>) {
    if (value < 0) return {true, 0 - static_cast<std::uint64_t>(value)};
  }
  return {false, static_cast<std::uint64_t>(value)};
}

}  // namespace detail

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
  /// The whole number `value` of any integer type, exactly, scale 0
  /// (std::uint64_t above INT64_MAX too). Floating point, bool, the
  /// character types and an enumeration do not compile.
  static Item number(std::int64_t value);
  template <class T, detail::IfInteger<T> = 0>
  static Item number(T value) {
    return from_integer(detail::any_integer(value));
  }
  template <class T, detail::IfNoNumber<T> = 0>
  static Item number(T value) = delete;
  /// A string of any bytes.
  static Item string(std::string bytes);

  bool is_number() const { return !is_string_; }
  bool is_string() const { return is_string_; }
  /// A string's bytes, or a number's text in base ten whatever the output
  /// base, as `p` prints it in base ten: "-" for a negative number, no zero
  /// before the point, every digit of its scale ("-.50", "12", ".000").
  const std::string& text() const { return text_; }
  /// A string's bytes, or a number's text in `base` (2 to 36) as `p` prints
  /// it in that output base: digits above 9 as upper-case letters, every
  /// digit of its scale ("-FF.8" for -255.5 in base 16). Any other base
  /// throws std::invalid_argument.
  template <class T, detail::IfInteger<T> = 0>
  std::string text_in(T base) const {
    return text_in_base(detail::any_integer(base));
  }
  template <class T, detail::IfNoInteger<T> = 0>
  std::string text_in(T base) const = delete;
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
  static Item from_integer(detail::AnyInteger value);
  std::string text_in_base(detail::AnyInteger base) const;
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
  /// of every feed() for a last piece without one. `bytes` is valid only
  /// during the call: a handler that keeps them copies them.
  ///
  /// The handlers and the line source are called while the calculator
  /// runs. They may call the reading calls (depth, stack, top, scale,
  /// input_base, output_base, register_value, finished), which show the
  /// state as the command under way has it so far, and take_output,
  /// interrupt and the limits. Any other call of the same calculator from
  /// inside them (feed, end_input, reset, the pushes, pop and the setters)
  /// changes nothing and throws std::logic_error; a handler that lets it
  /// escape leaves feed() as any exception from a handler does.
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
  ///
  /// A character may be split between two texts: when `text` ends in the
  /// first bytes of a character (one to three bytes that can begin a
  /// well-formed one), they are kept and the next text goes on from them,
  /// so the outcome, the output and the counts of any split are those of
  /// the whole text fed at once. Bytes that can begin no character (0xFF,
  /// a lead byte followed by a byte that cannot continue it) are bad input
  /// at once, at the feed() that brought them. The bytes kept are dropped
  /// with the rest of the text when the text ends otherwise than Done.
  ///
  /// Memory that runs out, in the calculator or inside GMP or FLINT on any
  /// thread (see set_memory_functions), stops the run: FeedEnd::Stopped with
  /// ErrorCode::OutOfMemory, reported as the diagnostic "out of memory"
  /// (counted, and given to the error handler); the values the run made so
  /// far stay. Throws std::logic_error when called from a handler of this
  /// calculator during a run (see set_error_handler); otherwise nothing of
  /// its own: only what an output, line or error handler throws passes
  /// through.
  FeedResult feed(std::string_view text);

  /// Ends the input, as if the text fed so far were followed by what
  /// completes it: a number being typed is pushed, a string left open is
  /// closed (nested brackets too, as if each got its `]`) and pushed, a
  /// comment ends, and a command still waiting for its register name (or a
  /// `!` for its comparison) is dropped. The next feed() starts afresh.
  /// Runs nothing, and returns FeedEnd::Done with no errors, or
  /// FeedEnd::Quit once finished().
  ///
  /// The one thing it reports: the input ending inside a character (the
  /// last text ended in the first bytes of one). That is bad input, as a
  /// file that ends there is: the error line "name: error reading from
  /// input: unable to parse [195] as UTF-8: incomplete utf-8 byte sequence
  /// from index 0" is written, nothing is completed, what was left open is
  /// dropped (see FeedEnd::BadInput), and it returns FeedEnd::BadInput with
  /// one error.
  FeedResult end_input();

  /// The calculator as new: the stack and every register (its levels and
  /// their arrays) empty, scale 0, both bases 10, nothing left open by
  /// feed() (the first bytes of a character included), and not finished().
  /// Kept: the output handler and the program name, the error handler, the
  /// line source, the step and memory limits, an interrupt asked for and
  /// not yet taken, and the output collected and not yet taken.
  void reset();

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

  /// Pushes a number (see Item::number for the text and the integers) or a
  /// string.
  void push(const Item& item);
  void push_number(std::string_view decimal);
  void push_number(std::int64_t value);
  template <class T, detail::IfInteger<T> = 0>
  void push_number(T value) {
    push_integer(detail::any_integer(value));
  }
  template <class T, detail::IfNoNumber<T> = 0>
  void push_number(T value) = delete;
  void push_string(std::string_view bytes);
  /// The top of the stack, or none when the stack is empty.
  std::optional<Item> top() const;
  /// The top of the stack, removed; none (and nothing removed) when empty.
  std::optional<Item> pop();

  // The setters take an integer of any type and check its value: a
  // negative one (set_scale(-1)) is refused, never taken modulo 2^32.

  /// The scale `k` sets: fraction digits of a quotient, a root or a power;
  /// 0 to 4294967295, any other value throws std::invalid_argument.
  std::uint32_t scale() const;
  void set_scale(std::uint32_t scale);
  template <class T, detail::IfInteger<T> = 0>
  void set_scale(T scale) {
    set_scale_to(detail::any_integer(scale));
  }
  template <class T, detail::IfNoInteger<T> = 0>
  void set_scale(T scale) = delete;
  /// The base numbers typed in feed() are read in; 2 to 16, any other value
  /// throws std::invalid_argument.
  std::uint32_t input_base() const;
  void set_input_base(std::uint32_t base);
  template <class T, detail::IfInteger<T> = 0>
  void set_input_base(T base) {
    set_input_base_to(detail::any_integer(base));
  }
  template <class T, detail::IfNoInteger<T> = 0>
  void set_input_base(T base) = delete;
  /// The base numbers are printed in; 2 to 4294967295 (above 36 there is
  /// no number text and printing a number is refused, as with `o`), any
  /// other value throws std::invalid_argument.
  std::uint32_t output_base() const;
  void set_output_base(std::uint32_t base);
  template <class T, detail::IfInteger<T> = 0>
  void set_output_base(T base) {
    set_output_base_to(detail::any_integer(base));
  }
  template <class T, detail::IfNoInteger<T> = 0>
  void set_output_base(T base) = delete;

  /// The value `l` would push from the register named `name` (its top
  /// level's value); none when it has none. A name is a byte: a char (or
  /// unsigned char) as it is, 'a' or '\xE9', or any other integer from 0
  /// to 255, the register of that character code, as typed text names it
  /// (the register typed as U+00E9 is 0xE9); an integer outside that range
  /// throws std::invalid_argument.
  std::optional<Item> register_value(unsigned char name) const;
  template <class T, detail::IfName<T> = 0>
  std::optional<Item> register_value(T name) const {
    return register_value(register_name(detail::any_integer(name), std::is_same_v<T, char>));
  }
  template <class T, detail::IfNoName<T> = 0>
  std::optional<Item> register_value(T name) const = delete;
  /// Stores `value` in the register, as `s` does: the top level's value
  /// (and its array) is replaced, or a first level is made.
  void set_register(unsigned char name, const Item& value);
  template <class T, detail::IfName<T> = 0>
  void set_register(T name, const Item& value) {
    set_register(register_name(detail::any_integer(name), std::is_same_v<T, char>), value);
  }
  template <class T, detail::IfNoName<T> = 0>
  void set_register(T name, const Item& value) = delete;

 private:
  struct Impl;
  void push_integer(detail::AnyInteger value);
  void set_scale_to(detail::AnyInteger scale);
  void set_input_base_to(detail::AnyInteger base);
  void set_output_base_to(detail::AnyInteger base);
  /// The register named by `name`; a char is its byte whatever its sign.
  static unsigned char register_name(detail::AnyInteger name, bool is_char);
  std::unique_ptr<Impl> impl_;
};

/// How many threads an operation on huge numbers (some hundred thousand digits
/// and more) may use, for every calculator of the process: 1 keeps each on
/// the calling thread; 0, the default, takes KELVO_THREADS from the
/// environment when set (any other value than a positive count is ignored,
/// silently), else the CPUs the process may run on. The threads are the
/// process's: started on the first huge operation and kept, FLINT's among
/// them; calculators on several threads take turns at them. Where no thread
/// can be started, the operation runs on the calling thread, with the same
/// result. Any thread may call it, at any time; it throws nothing.
KELVO_API void set_thread_count(unsigned count) noexcept;

/// Whether calculators install kelvo's memory functions into GMP (and into
/// FLINT when it is loaded, on the first huge operation): true, the
/// default, or false, called before the first calculator is made. Both
/// libraries take one set of memory functions for the whole process and
/// abort it when their allocation fails; kelvo's throw instead, so that
/// feed() can stop with ErrorCode::OutOfMemory. They are installed once,
/// by the first calculator, and stay for the life of the process; they
/// allocate through the functions that were installed before them (a
/// host's own, whose null is then thrown too), else through malloc. With
/// false, kelvo changes neither library's functions: memory that runs out
/// inside GMP or FLINT then ends the process as those libraries do, and
/// only the calculator's own allocations stop a run. Since GMP then calls
/// into libkelvo for the rest of the process, installing them keeps libkelvo
/// loaded: a host that unloads it (a plugin) passes false. Throws nothing.
KELVO_API void set_memory_functions(bool install) noexcept;

}  // namespace kelvo

#endif  // KELVO_KELVO_H_
