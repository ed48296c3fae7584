// kelvo: the command-line front end.
#include <malloc.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/interpreter.h"
#include "integer/memory_functions.h"
#include "integer/parallel.h"
#include "integer/shared_allocator.h"
#include "integer/small_blocks.h"
#include "io/char_quote.h"
#include "io/diagnostics.h"
#include "io/output_writer.h"
#include "io/utf8.h"
#include "main/byte_reader.h"
#include "main/command_line.h"
#include "main/fd_sink.h"
#include "main/input_source.h"

namespace kelvo {
namespace {

// Exit statuses a script can tell apart. Errors of the language (an empty
// stack, a division by zero) are reported and the run goes on by design, so
// they leave the status at 0.
constexpr int kStatusInputFailed = 1;  // an input could not be opened, read or decoded
constexpr int kStatusUsage = 2;        // an option lacked its value

/// A failure after which the program cannot go on.
struct InternalFailure {
  std::string message;
};

std::string derive_program_name(int argc, char** argv) {
  std::optional<std::string> name;
  if (argc >= 1 && argv[0] != nullptr) name = program_name_from_path(argv[0]);
  if (!name) throw InternalFailure{std::string(fixed_text(ErrorKind::NoProgramName))};
  return *name;
}

int run(int argc, char** argv, OutputWriter& out, FdSink& sink) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  CommandLine cl = scan_command_line(args);
  switch (cl.action) {
  case CommandLine::Action::ShowVersion: out.write(version_text()); return 0;
  case CommandLine::Action::ShowUsage:
    out.write(usage_text(derive_program_name(argc, argv)));
    return 0;
  case CommandLine::Action::MissingValue:
    // Its line has no program-name prefix, so a missing name does not matter.
    Reporter(std::string(), out).report(ErrorKind::MissingOptionValue, cl.option);
    return kStatusUsage;
  case CommandLine::Action::Run: break;
  }
  State state(derive_program_name(argc, argv), out);
  Interpreter interpreter(state);
  static StandardInput standard_input;
  state.line_reader = &standard_input;
  standard_input.show_output_before_reading(&out, &sink);
  standard_input.show_stack_of(&state);
  for (const InputSource& source : cl.inputs) {
    const InputEnd end = run_input(interpreter, source, standard_input);
    // A failed input ends the run.
    if (end.failed) return kStatusInputFailed;
    if (end.outcome.kind == Outcome::Quit) break;
  }
  return 0;
}

// The report of an internal failure on standard error, written without
// allocating: it also serves when memory has run out.
void write_internal_failure(std::string_view message) noexcept {
  const TextAround text = text_around_argument(ErrorKind::InternalFailure);
  for (const std::string_view piece : {text.before, message, text.after, std::string_view("\n")}) {
    std::fwrite(piece.data(), 1, piece.size(), stderr);
  }
  std::fflush(stderr);
}

int report_internal_failure(std::string_view message, OutputWriter& out) {
  write_internal_failure(message);
  out.flush_at_exit();
  return 101;
}

OutputWriter* gmp_failure_output = nullptr;

// A GMP or FLINT allocation has failed: the same report as for a failed C++
// allocation, then the end of the process right here, inside the library's
// code, as the run has nothing to go on with. The output writer delivers
// its buffer without allocating.
void gmp_out_of_memory() noexcept {
  write_internal_failure(fixed_text(ErrorKind::OutOfMemory));
  if (gmp_failure_output != nullptr) gmp_failure_output->flush_at_exit();
  std::_Exit(integer::kOutOfMemoryStatus);
}

// The huge operations' warnings, on standard error: they are about the
// environment the program was started in, not about the calculator's input.
// The value is quoted, so that no byte of it reaches the terminal raw.
void write_kernel_warning(integer::Warning warning, const char* text) {
  ErrorKind kind = ErrorKind::ThreadsIgnored;
  switch (warning) {
  case integer::Warning::ThreadsIgnored: kind = ErrorKind::ThreadsIgnored; break;
  }
  const std::string line =
      message_text(Diagnostic{kind, 0, quote_text(to_valid_utf8(text))}) + '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// glibc's allocator tuned for the threads of the huge operations, once, as
// the first of them starts (the program is the process: a library leaves
// its host's allocator alone). With glibc's sliding threshold for mapping
// blocks on their own, blocks of many megabytes freed by one task's thread
// stay in that thread's arena, and the peak grows with the number of tasks;
// at 512 KiB the blocks below it come back from the arenas without new page
// faults (a 30-million-digit conversion takes half the faults it took at
// 256 KiB, at the same peak; from 1 MiB on the peak grows). And few arenas,
// for the address space.
void tune_allocator_for_threads() {
  mallopt(M_MMAP_THRESHOLD, 512 * 1024);
  mallopt(M_ARENA_MAX, static_cast<int>(integer::kArenas));
}

}  // namespace
}  // namespace kelvo

int main(int argc, char** argv) {
  using namespace kelvo;
  integer::install_small_blocks();  // before any number exists
  integer::wrap_flint_memory_functions();
  integer::set_warning_hook(write_kernel_warning);
  integer::set_first_path_hook(tune_allocator_for_threads);
  // A reader that has gone must show as a failed write, not kill the process.
  std::signal(SIGPIPE, SIG_IGN);
  // Likewise a write past the file-size limit: a failed write (EFBIG).
  std::signal(SIGXFSZ, SIG_IGN);
  const bool stdout_open = secure_standard_descriptors();
  static FdSink sink(1, stdout_open);
  static OutputWriter out(sink);
  gmp_failure_output = &out;
  integer::set_out_of_memory_handler(gmp_out_of_memory);
  try {
    const int status = run(argc, argv, out, sink);
    out.flush_at_exit();
    return status;
  } catch (const OutputFailure& e) {
    return report_internal_failure(e.what(), out);
  } catch (const InternalFailure& e) {
    return report_internal_failure(e.message, out);
  } catch (const std::bad_alloc&) {
    return report_internal_failure(fixed_text(ErrorKind::OutOfMemory), out);
  }
}
