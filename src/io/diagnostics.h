// Every diagnostic the program writes: a kind, its argument, one table of
// texts, and the one reporter that writes them. Nothing else spells an error.
#ifndef KELVO_IO_DIAGNOSTICS_H_
#define KELVO_IO_DIAGNOSTICS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "io/output_writer.h"

namespace kelvo {

enum class ErrorKind : std::uint8_t {
  // Operands.
  StackEmpty,
  NonNumeric,
  DivideByZero,
  RemainderByZero,
  NegativeExponent,
  RootOfString,
  RootOfNegative,
  BadQuitCount,
  BadIndex,
  // Parameters.
  ScaleRange,
  ScaleOverflow,
  InputBaseRange,  // the character is the largest input base
  OutputBaseRange,
  OutputBaseOverflow,
  BaseTooLarge,  // the character is the largest base with number text
  // Sizes the numbers refuse.
  TooLarge,
  ShiftTooLarge,
  RootTooCostly,
  // Registers; the argument is the register-name character.
  InvalidRegister,  // and the text the largest name's code
  EmptyRegister,
  EmptyStackRegister,
  // The scanner and the interpreter; the argument is the character.
  Unimplemented,
  ShellRefused,
  NestingTooDeep,
  // What stopped a run: an interrupt, or a limit its host set.
  Interrupted,
  StepLimit,
  MemoryLimit,
  // Warnings: the command still runs.
  ScaleInBase,
  ScaleInExponent,
  ScaleInModulus,
  LineReadFailed,  // the system's error text
  LineNotUtf8,
  LineTooLong,  // the bound, in bytes
  // Inputs; the argument is a text.
  InputFailed,  // the message of a failure of the input, as a text
  // How the interpreter's reading of an input failed.
  InputReadFailed,     // the system's error text
  InputCutShort,       // the bytes taken, in decimal, comma-separated
  InputNotUtf8,        // the bytes taken; the argument character is the count
  FileOpenFailed,      // the quoted path, ": ", the system's error text
  MissingOptionValue,  // the option
  // Texts that are not calculator diagnostics and never reach a Reporter:
  // their callers format them with message_text.
  SystemError,         // the system's error text; the character is its error number
  OutputRefused,       // the system's error text
  InputBaseArgument,   // the refused base as text; the character the largest base
  OutputBaseArgument,  // the refused base as text
  ThreadsIgnored,      // on standard error; the quoted value of KELVO_THREADS ignored
  NotADecimal,         // the text an embedder gave as a decimal number
  HistoryLinkBroken,   // the history file's path, quoted
  HistoryNotRegular,   // the history file's path, quoted
  HistoryHardLinked,   // the history file's path, quoted
  // The report of an internal failure on standard error (the argument is
  // its message), and the messages it may have.
  InternalFailure,
  NoProgramName,
  OutOfMemory,
};

/// One diagnostic: its kind and the argument its text needs. `character`
/// is a character, or the number a text names.
struct Diagnostic {
  ErrorKind kind = ErrorKind::StackEmpty;
  char32_t character = 0;
  std::string text;
};

/// The message of `d`, without the program name.
std::string message_text(const Diagnostic& d);

/// The text of `kind` on either side of its text argument, for writing a
/// message where nothing may be allocated (memory has run out).
struct TextAround {
  std::string_view before;
  std::string_view after;
};
TextAround text_around_argument(ErrorKind kind);
/// The text of a kind that takes no argument, without allocating.
std::string_view fixed_text(ErrorKind kind);

/// Whether the line of `kind` starts with the program name ("kelvo: ...").
bool has_program_prefix(ErrorKind kind);

/// Writes each diagnostic as one line, in one formatted write, and counts
/// them. A listener, when set, takes each one in place of its line.
class Reporter {
 public:
  using Listener = std::function<void(const Diagnostic&)>;

  Reporter(std::string program_name, OutputWriter& out)
      : program_name_(std::move(program_name)), out_(out) {}

  void report(const Diagnostic& d);
  void report(ErrorKind kind) { report(Diagnostic{kind, 0, {}}); }
  void report(ErrorKind kind, char32_t character) { report(Diagnostic{kind, character, {}}); }
  void report(ErrorKind kind, std::string text) { report(Diagnostic{kind, 0, std::move(text)}); }

  const std::string& program_name() const { return program_name_; }
  std::size_t count() const { return count_; }
  /// The diagnostics go to `listener` instead of the output (an embedder
  /// keeps errors apart from results); null writes them again.
  void set_listener(Listener listener) { listener_ = std::move(listener); }

 private:
  /// The whole line of `d`, line feed included.
  std::string line_of(const Diagnostic& d) const;

  std::string program_name_;
  OutputWriter& out_;
  std::size_t count_ = 0;
  Listener listener_;
};

}  // namespace kelvo

#endif  // KELVO_IO_DIAGNOSTICS_H_
