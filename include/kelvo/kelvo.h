// Embedding the kelvo calculator in a C++ program.
//
//   #include <kelvo/kelvo.h>
//
//   kelvo::Embedded calc;                  // output is collected in a string
//   calc.feed("2k 1 3/p");                 // any text of the command language
//   std::string shown = calc.take_output();  // ".33\n"
//   calc.stack();                          // {{false, ".33"}}: top first
//
// A calculator built with an output handler gives every delivered piece of
// output to the handler instead of collecting it:
//
//   kelvo::Embedded calc([](std::string_view bytes) { std::cout << bytes; });
//
// Text is evaluated exactly as one input of the kelvo program: it is decoded
// as UTF-8, errors are written as "name: message" lines among the results and
// never stop the evaluation, macros run, and the state (stack, registers,
// scale and bases, a number or string left open) carries over from one call
// of feed() to the next. The calculator is not thread-safe; use one object
// per thread. Link with the CMake target kelvo::kelvo (find_package(kelvo)) or
// with `pkg-config --cflags --libs kelvo`.
#ifndef KELVO_KELVO_H_
#define KELVO_KELVO_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#define KELVO_API __attribute__((visibility("default")))

namespace kelvo {

/// How one call of Embedded::feed ended.
enum class FeedEnd {
  /// The text was evaluated to its end.
  Done,
  /// A `Q` reached the top level: the rest of the text was dropped. The
  /// calculator takes further text as usual.
  LeftInput,
  /// A `q` reached the top level: the rest of the text was dropped and the
  /// calculator is finished (see Embedded::finished).
  Quit,
  /// The text is not UTF-8. What came before the bad bytes was evaluated and
  /// the error line "name: error reading from input: ..." was written; the
  /// rest of the text was dropped. The calculator takes further text.
  BadInput,
};

/// One stack value as the `p` command shows it: a string's bytes, or a
/// number's text in the current output base (in base 10 while the output
/// base is above 36, where number text is not defined).
struct StackItem {
  bool is_string = false;
  std::string text;

  bool operator==(const StackItem&) const = default;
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

  /// Evaluates `text`. All output it produced has been delivered (or
  /// collected) when feed() returns. Once finished(), does nothing and
  /// returns FeedEnd::Quit.
  FeedEnd feed(std::string_view text);

  /// True after a `q` reached the top level.
  bool finished() const;

  /// The output collected since the last call, which is then forgotten.
  /// Always empty for a calculator with an output handler.
  std::string take_output();

  /// Number of values on the stack.
  std::size_t depth() const;
  /// The stack, top first.
  std::vector<StackItem> stack() const;

  /// Where `?` reads its lines. Without a source, `?` reads an empty line.
  void set_line_source(LineSource source);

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
