/*
 * Turns a diagnostic's kind and argument into text by way of one constant table, indexed directly
 * by the kind's numeric value. Message building walks the entry's format and expands its % codes
 * from the diagnostic's character and text; a reporter's line adds the program name in front,
 * where the entry asks for it, and a line feed behind. Two lookups hand out pieces of the table's
 * own text instead, so they build no string. A compile-time check ties the table's order to the
 * enum, and every lookup relies on it.
 */
#include "io/diagnostics.h"

#include <array>
#include <cstdint>

#include "io/char_quote.h"
#include "io/utf8.h"

namespace kelvo {

namespace {

struct Entry {
  ErrorKind kind;
  // Read by line_of through has_program_prefix; message_text leaves the name out whatever this
  // says. Entries whose format itself begins with "kelvo: " have false here, or a reported line
  // would carry two prefixes.
  bool prefixed;
  // %c the character as it is (a line feed stays a line feed), %q the
  // character quoted and escaped, %o its code in octal, %d in decimal, %s
  // the text argument.
  std::string_view format;
};

// clang-format off
constexpr Entry kTable[] = {
  {ErrorKind::StackEmpty,         true,  "stack empty"},
  {ErrorKind::NonNumeric,         true,  "non-numeric value"},
  {ErrorKind::DivideByZero,       true,  "divide by zero"},
  {ErrorKind::RemainderByZero,    true,  "remainder by zero"},
  {ErrorKind::NegativeExponent,   true,  "negative exponent"},
  {ErrorKind::RootOfString,       true,  "square root of nonnumeric attempted"},
  {ErrorKind::RootOfNegative,     true,  "square root of negative number"},
  {ErrorKind::BadQuitCount,       true,  "Q command requires a number >= 1"},
  {ErrorKind::BadIndex,           true,  "array index must be a nonnegative integer"},
  {ErrorKind::ScaleRange,         true,  "scale must be a nonnegative number"},
  {ErrorKind::ScaleOverflow,      true,  "error interpreting scale (overflow?)"},
  {ErrorKind::InputBaseRange,     true,  "input base must be a number between 2 and %d (inclusive)"},
  {ErrorKind::OutputBaseRange,    true,  "output base must be a number greater than 1"},
  {ErrorKind::OutputBaseOverflow, true,  "error interpreting output base (overflow?)"},
  {ErrorKind::BaseTooLarge,       true,  "output base above %d is not supported"},
  {ErrorKind::TooLarge,           true,  "number too large"},
  {ErrorKind::ShiftTooLarge,      true,  "result shift too large"},
  {ErrorKind::RootTooCostly,      true,  "square root too costly"},
  {ErrorKind::InvalidRegister,    true,  "invalid register '%c' (%d); must be in range 0 - %s"},
  {ErrorKind::EmptyRegister,      true,  "register '%c' (0%o) is empty"},
  {ErrorKind::EmptyStackRegister, true,  "stack register '%c' (0%o) is empty"},
  {ErrorKind::Unimplemented,      true,  "%q (0%o) unimplemented"},
  {ErrorKind::ShellRefused,       true,  "running shell commands is not supported"},
  {ErrorKind::NestingTooDeep,     true,  "macro nesting too deep (more than %s levels); "
                                         "running macros abandoned"},
  {ErrorKind::Interrupted,        true,  "interrupted"},
  {ErrorKind::StepLimit,          true,  "step limit reached"},
  {ErrorKind::MemoryLimit,        true,  "memory limit reached"},
  {ErrorKind::ScaleInBase,        true,  "warning: non-zero scale in base"},
  {ErrorKind::ScaleInExponent,    true,  "warning: non-zero scale in exponent"},
  {ErrorKind::ScaleInModulus,     true,  "warning: non-zero scale in modulus"},
  {ErrorKind::LineReadFailed,     false, "warning: error reading input: %s"},
  {ErrorKind::LineNotUtf8,        false, "warning: error reading input: "
                                         "stream did not contain valid UTF-8"},
  {ErrorKind::LineTooLong,        true,  "input line too long (more than %s bytes); line dropped"},
  {ErrorKind::InputFailed,        true,  "error reading from input: %s"},
  {ErrorKind::InputReadFailed,    true,  "error reading from input: I/O error: %s"},
  {ErrorKind::InputCutShort,      true,  "error reading from input: unable to parse [%s] as UTF-8: "
                                         "incomplete utf-8 byte sequence from index 0"},
  {ErrorKind::InputNotUtf8,       true,  "error reading from input: unable to parse [%s] as UTF-8: "
                                         "invalid utf-8 sequence of %d bytes from index 0"},
  {ErrorKind::FileOpenFailed,     true,  "File open failed on %s"},
  {ErrorKind::MissingOptionValue, false, "\"%s\" must be followed by an argument."},
  {ErrorKind::SystemError,        false, "%s (os error %d)"},
  {ErrorKind::OutputRefused,      false, "failed printing to stdout: %s"},
  {ErrorKind::InputBaseArgument,  false, "kelvo: input base must be from 2 to %d, not %s"},
  {ErrorKind::OutputBaseArgument, false, "kelvo: output base must be 2 or more, not %s"},
  {ErrorKind::ThreadsIgnored,     false, "kelvo: KELVO_THREADS is not a positive whole number, "
                                         "and is ignored: %s"},
  {ErrorKind::NotADecimal,        false, "kelvo: not a decimal number: \"%s\""},
  {ErrorKind::HistoryLinkBroken,  false, "kelvo: history off: %s is a link to no file"},
  {ErrorKind::HistoryNotRegular,  false, "kelvo: history off: %s is not a regular file"},
  {ErrorKind::HistoryHardLinked,  false, "kelvo: history off: %s has other names (hard links)"},
  {ErrorKind::InternalFailure,    false, "kelvo: internal failure: %s"},
  {ErrorKind::NoProgramName,      false, "no program name?!"},
  {ErrorKind::OutOfMemory,        true,  "out of memory"},
};
// clang-format on

constexpr bool table_in_order() {
  std::size_t i = 0;
  for (const Entry& e : kTable) {
    // An entry's position must equal its kind's value: StackEmpty is 0 and comes first, NonNumeric
    // is 1 and comes second. Two entries swapped would give each kind the other's text, so they
    // stop the build instead.
    if (static_cast<std::size_t>(e.kind) != i++) return false;
  }
  return true;
}
static_assert(table_in_order(), "one entry per kind, in the order of the enum");

// No search and no bounds check: the kind is the index. The reference is to static storage and
// stays good for the whole run.
const Entry& entry_of(ErrorKind kind) { return kTable[static_cast<std::size_t>(kind)]; }

void append_number(std::string& s, std::uint32_t v, unsigned radix) {
  // Room for the longest case in use: a 32-bit value in octal takes at most 11 digits.
  char digits[12];
  int n = 0;
  // Digits come out lowest first and are then appended in reverse: 97 in octal yields 1, 4, 1 and
  // is written 141. The test stands at the end so that zero still gives one digit.
  do {
    digits[n++] = static_cast<char>('0' + v % radix);
    v /= radix;
  } while (v != 0);
  while (n > 0) s += digits[--n];
}

void append_message(std::string& s, const Diagnostic& d) {
  const std::string_view f = entry_of(d.kind).format;
  for (std::size_t i = 0; i < f.size(); ++i) {
    // A % that ends the format has no code after it and is copied as it is, which also keeps the
    // ++i below inside the text.
    if (f[i] != '%' || i + 1 == f.size()) {
      s += f[i];
      continue;
    }
    // With EmptyRegister and the character 'a' (97), "'%c' (0%o)" becomes "'a' (0141)"; the
    // leading 0 belongs to the format.
    switch (f[++i]) {
    case 'c': append_utf8(s, d.character); break;
    case 'q': s += quote_char(d.character); break;
    case 'o': append_number(s, d.character, 8); break;
    case 'd': append_number(s, d.character, 10); break;
    // Appended to the output and not scanned again, so a % inside the argument stays literal.
    case 's': s += d.text; break;
    default:
      s += '%';
      s += f[i];
      break;
    }
  }
}

}  // namespace

std::string message_text(const Diagnostic& d) {
  std::string s;
  append_message(s, d);
  return s;
}

// Both views point into the table's literals, so they outlive the call. Only the first %s splits
// the format, and other codes stay unexpanded; without a %s the whole format is in `before` and
// `after` is empty.
TextAround text_around_argument(ErrorKind kind) {
  const std::string_view f = entry_of(kind).format;
  const std::size_t at = f.find("%s");
  if (at == std::string_view::npos) return {f, {}};
  return {f.substr(0, at), f.substr(at + 2)};
}

std::string_view fixed_text(ErrorKind kind) { return entry_of(kind).format; }

bool has_program_prefix(ErrorKind kind) { return entry_of(kind).prefixed; }

std::string Reporter::line_of(const Diagnostic& d) const {
  std::string line;
  if (has_program_prefix(d.kind)) {
    line += program_name_;
    line += ": ";
  }
  append_message(line, d);
  line += '\n';
  return line;
}

void Reporter::report(const Diagnostic& d) {
  // Counted before the listener is looked at, so count() covers diagnostics handed to it as well
  // as those written.
  ++count_;
  if (listener_) {
    // The listener gets the diagnostic itself, without prefix or line feed; it can call
    // message_text for the wording.
    listener_(d);
    return;
  }
  out_.write(line_of(d));
}

}  // namespace kelvo
