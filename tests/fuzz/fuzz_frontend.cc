// libFuzzer target: arbitrary bytes through the real front end (run_input),
// once as a command-line expression and once as a file, with the output going
// to a memory sink.
//
// Input layout: byte 0 holds flags (bit 0: the file goes first; bit 1: repeat
// the run with a sink that refuses a write, see below), byte 1 picks where
// that sink starts refusing, and the rest is the program. Bytes after the
// program's first NUL are also the lines that `?` reads.
//
// A fuzzed program may ask for unbounded work (`[lax]dsax` loops for ever,
// `9 9999999^` is merely slow), which would only show up as timeouts. The
// harness bounds it as a host of the library does, with the interpreter's
// own limits: a step budget and a memory budget for each input, checked
// where the interpreter checks for an interrupt, so the loop that runs is
// the one that ships, fast paths and all. The memory budget makes the size
// checks refuse huge results before they are made, and the steps count an
// operation on long numbers by its work, so one slow operation is bounded
// too.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "engine/interpreter.h"
#include "io/line_reader.h"
#include "io/output_writer.h"
#include "main/byte_reader.h"
#include "main/command_line.h"
#include "main/input_source.h"

namespace kelvo::fuzz {
namespace {

// The budget of each input the interpreter evaluates: some thousand passes
// of a small loop, and values of up to about two million digits.
constexpr std::uint64_t kMaxSteps = 5000;
constexpr std::uint64_t kMaxHeldBytes = std::uint64_t{1} << 20;
constexpr std::size_t kMaxOutput = 4u << 20;

// A sink in memory that refuses from a chosen byte on (to exercise the
// failure path of the output channel) and past kMaxOutput.
class MemorySink final : public Sink {
 public:
  explicit MemorySink(std::size_t refuse_at) : refuse_at_(refuse_at) {}
  std::optional<std::string> deliver(std::string_view first, std::string_view second) override {
    const std::size_t n = first.size() + second.size();
    if (text_.size() + n > refuse_at_ || text_.size() + n > kMaxOutput) {
      refused_ = true;
      return std::string("No space left on device (os error 28)");
    }
    text_.append(first);
    text_.append(second);
    return std::nullopt;
  }
  const std::string& text() const { return text_; }
  bool refused() const { return refused_; }

 private:
  std::size_t refuse_at_;
  std::string text_;
  bool refused_ = false;
};

// The lines `?` reads: the bytes after the program's first NUL.
class FuzzLines final : public LineReader {
 public:
  explicit FuzzLines(std::string_view text) : text_(text) {}
  std::optional<std::string> read_line(std::string& line) override {
    const std::size_t end = text_.find('\n', pos_);
    const std::size_t stop = end == std::string_view::npos ? text_.size() : end + 1;
    line.append(text_.substr(pos_, stop - pos_));
    pos_ = stop;
    return std::nullopt;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::string file_path() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/kelvo-fuzz-" +
           std::to_string(::getpid()) + ".txt";
  }();
  return path;
}

struct RunResult {
  std::string output;
  bool refused = false;
  bool output_failure = false;
};

RunResult run_program(std::string_view program, bool file_first, std::size_t refuse_at,
                      StandardInput& standard_input) {
  MemorySink sink(refuse_at);
  RunResult result;
  {
    OutputWriter out(sink);
    State calc("kelvo", out);
    Interpreter interpreter(calc);
    interpreter.set_limits({kMaxSteps, kMaxHeldBytes});
    const std::size_t nul = program.find('\0');
    FuzzLines lines(nul == std::string_view::npos ? std::string_view{} : program.substr(nul + 1));
    calc.line_reader = &lines;
    const InputSource expression = InputSource::expression(std::string(program));
    const InputSource file = InputSource::file(file_path());
    const InputSource* order[2] = {&expression, &file};
    if (file_first) std::swap(order[0], order[1]);
    try {
      for (const InputSource* source : order) {
        if (run_input(interpreter, *source, standard_input).outcome.kind == Outcome::Quit) break;
      }
      out.flush_at_exit();
    } catch (const OutputFailure&) {
      result.output_failure = true;
      out.flush_at_exit();
    }
  }
  result.output = sink.text();
  result.refused = sink.refused();
  return result;
}

}  // namespace
}  // namespace kelvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvo;
  using namespace kelvo::fuzz;
  if (size < 2) return 0;
  const unsigned flags = data[0];
  const std::string_view program(reinterpret_cast<const char*>(data + 2), size - 2);
  {
    std::FILE* f = std::fopen(file_path().c_str(), "wb");
    if (f == nullptr) std::abort();
    if (!program.empty() && std::fwrite(program.data(), 1, program.size(), f) != program.size()) {
      std::abort();
    }
    std::fclose(f);
  }
  // Never read: the inputs are the expression and the file. It is made once
  // so its buffer is not counted as a leak of one input.
  static StandardInput standard_input;

  const bool file_first = (flags & 1) != 0;
  const RunResult full = run_program(program, file_first, SIZE_MAX, standard_input);
  // A refused write must surface as the output failure. Only the final
  // delivery at the end may fail silently, and it carries at most one buffer
  // of 1024 bytes, so a silent refusal leaves the output within that of the cap.
  if (full.refused && !full.output_failure && full.output.size() + 1024 < kMaxOutput) {
    std::fputs("a refused write was not reported\n", stderr);
    std::abort();
  }
  if ((flags & 2) != 0 && !full.output.empty() && !full.refused) {
    // Refusing from some byte on: whatever was delivered before must be
    // exactly the start of what the unrefused run wrote, and a refusal with
    // more than one buffer still to come must have stopped the run.
    const std::size_t refuse_at = full.output.size() * data[1] / 256;
    const RunResult cut = run_program(program, file_first, refuse_at, standard_input);
    if (full.output.compare(0, cut.output.size(), cut.output) != 0) {
      std::fputs("the output before the refusal differs from the full run\n", stderr);
      std::abort();
    }
    if (cut.refused && !cut.output_failure && cut.output.size() + 1024 < full.output.size()) {
      std::fputs("a refused write was not reported\n", stderr);
      std::abort();
    }
    if (!cut.refused && cut.output != full.output) {
      std::fputs("an unrefused run wrote other bytes\n", stderr);
      std::abort();
    }
  }
  return 0;
}
