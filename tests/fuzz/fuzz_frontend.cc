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
// `9 9999999^` is merely slow), which would only show up as timeouts. So the
// harness bounds it from outside the calculator: the dispatch table's
// references to the commands that run macros or can build big numbers are
// redirected by the linker (see CMakeLists.txt) to the wrappers below, which
// count the macro runs and look at the operands first. Past the budget a
// wrapper answers as `q` would with the largest count, which ends the run.
// kelvo itself is unchanged.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <gmp.h>

#include "commands/macros.h"
#include "engine/interpreter.h"
#include "io/line_reader.h"
#include "io/output_writer.h"
#include "main/byte_reader.h"
#include "main/command_line.h"
#include "main/input_source.h"

namespace kelvo::fuzz {
namespace {

// The budget of one run.
constexpr int kMaxMacroRuns = 300;
constexpr std::size_t kMaxBits = 20000;  // of any operand
constexpr std::uint32_t kMaxShift = 1000;
constexpr std::uint32_t kMaxScale = 1000;
constexpr std::size_t kMaxDepth = 20000;
constexpr std::uint64_t kMaxPowerBits = 1u << 16;  // estimated size of a power
constexpr std::size_t kMaxModularExponentBits = 2048;
constexpr std::size_t kMaxOutput = 4u << 20;

struct Budget {
  int macro_runs = 0;
  bool spent = false;
} budget;

std::size_t bits(const Number& n) { return mpz_sizeinbase(n.unscaled().get_mpz_t(), 2); }

bool number_too_big(const Value* v) {
  if (v == nullptr || !v->is_number()) return false;
  return bits(v->number()) > kMaxBits || v->number().shift() > kMaxShift;
}

// True when the command about to run is past the budget.
bool over_budget(const State& calc) {
  if (budget.spent) return true;
  if (calc.scale > kMaxScale || calc.depth() > kMaxDepth || number_too_big(calc.peek(0)) ||
      number_too_big(calc.peek(1)) || number_too_big(calc.peek(2))) {
    budget.spent = true;
  }
  return budget.spent;
}

Outcome stop() { return Outcome::quit(0xFFFFFFFFu); }

bool macro_budget_spent() {
  if (++budget.macro_runs > kMaxMacroRuns) budget.spent = true;
  return budget.spent;
}

// x^e with the integer part e of the exponent: refuse what would be large.
bool power_too_big(const State& calc) {
  const Value* y = calc.peek(0);
  const Value* x = calc.peek(1);
  if (x == nullptr || y == nullptr || !x->is_number() || !y->is_number()) return false;
  const mpz_class e = abs(y->number().rescale(0).unscaled());
  const Number& base = x->number();
  // 0, 1 and -1 at shift 0 stay small whatever the exponent.
  if (base.shift() == 0 && abs(base.unscaled()) <= 1) return false;
  if (e > kMaxPowerBits) return true;
  const std::uint64_t per_factor = bits(base) + 4 * std::uint64_t{base.shift()};
  return per_factor * e.get_ui() > kMaxPowerBits;
}

// The loop runs once per bit of the exponent, and with fractional operands
// the shift of the kept values doubles on every pass.
bool modular_power_too_big(const State& calc) {
  const Value* m = calc.peek(0);
  const Value* y = calc.peek(1);
  const Value* x = calc.peek(2);
  if (x == nullptr || !x->is_number() || !y->is_number() || !m->is_number()) return false;
  const std::size_t passes = bits(y->number().rescale(0));
  if (passes > kMaxModularExponentBits) return true;
  const std::uint64_t shift =
      std::max({x->number().shift(), y->number().shift(), m->number().shift()});
  if (shift == 0) return false;
  return passes > 16 || (shift << passes) > std::uint64_t{kMaxShift} * 4;
}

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
  budget = Budget{};
  MemorySink sink(refuse_at);
  RunResult result;
  {
    OutputWriter out(sink);
    State calc("kelvo", out);
    Interpreter interpreter(calc);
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

// The wrappers. Each asm label names the symbol the linker's --wrap looks for.
#define KELVO_FUZZ_MANGLED(name, sig) "_ZN5kelvo8commands" name "ERNS_5StateE" sig
#define KELVO_FUZZ_WRAP(fn, mangled, guard)                                \
  kelvo::Outcome real_##fn(kelvo::State&) __asm__("__real_" mangled);      \
  kelvo::Outcome wrap_##fn(kelvo::State& calc) __asm__("__wrap_" mangled); \
  kelvo::Outcome wrap_##fn(kelvo::State& calc) {                           \
    using namespace kelvo::fuzz;                                           \
    if (over_budget(calc) || (guard)) return stop();                       \
    return real_##fn(calc);                                                \
  }
#define KELVO_FUZZ_WRAP_REGISTER(fn, mangled, guard)                                  \
  kelvo::Outcome real_##fn(kelvo::State&, char32_t, bool) __asm__("__real_" mangled); \
  kelvo::Outcome wrap_##fn(kelvo::State& calc, char32_t name,                         \
                           bool negated) __asm__("__wrap_" mangled);                  \
  kelvo::Outcome wrap_##fn(kelvo::State& calc, char32_t name, bool negated) {         \
    using namespace kelvo::fuzz;                                                      \
    if (over_budget(calc) || (guard)) return stop();                                  \
    return real_##fn(calc, name, negated);                                            \
  }

// The interpreter's fast paths decline once the budget is spent; the
// general command they fall back on then stops the run.
#define KELVO_FUZZ_WRAP_FAST(fn, mangled, guard)                 \
  bool real_##fn(kelvo::State&) __asm__("__real_" mangled);      \
  bool wrap_##fn(kelvo::State& calc) __asm__("__wrap_" mangled); \
  bool wrap_##fn(kelvo::State& calc) {                           \
    using namespace kelvo::fuzz;                                 \
    if (over_budget(calc) || (guard)) return false;              \
    return real_##fn(calc);                                      \
  }
#define KELVO_FUZZ_WRAP_FAST_NAMED(fn, mangled)                                      \
  bool real_##fn(kelvo::State&, unsigned char) __asm__("__real_" mangled);           \
  bool wrap_##fn(kelvo::State& calc, unsigned char name) __asm__("__wrap_" mangled); \
  bool wrap_##fn(kelvo::State& calc, unsigned char name) {                           \
    using namespace kelvo::fuzz;                                                     \
    if (over_budget(calc)) return false;                                             \
    return real_##fn(calc, name);                                                    \
  }

KELVO_FUZZ_WRAP_FAST(add_fast, KELVO_FUZZ_MANGLED("8add_fast", ""), false)
KELVO_FUZZ_WRAP_FAST(subtract_fast, KELVO_FUZZ_MANGLED("13subtract_fast", ""), false)
KELVO_FUZZ_WRAP_FAST(multiply_fast, KELVO_FUZZ_MANGLED("13multiply_fast", ""), false)
KELVO_FUZZ_WRAP_FAST(divide_fast, KELVO_FUZZ_MANGLED("11divide_fast", ""), false)
KELVO_FUZZ_WRAP_FAST_NAMED(load_fast, KELVO_FUZZ_MANGLED("9load_fast", "h"))
KELVO_FUZZ_WRAP_FAST_NAMED(store_fast, KELVO_FUZZ_MANGLED("10store_fast", "h"))
// The comparisons, alone or fused with the push of their operands.
kelvo::commands::Branch real_compare_fast(kelvo::State&, char, unsigned char, bool) __asm__(
    "__real_" KELVO_FUZZ_MANGLED("12compare_fast", "chb"));
kelvo::commands::Branch wrap_compare_fast(
    kelvo::State& calc, char comparison, unsigned char name,
    bool negated) __asm__("__wrap_" KELVO_FUZZ_MANGLED("12compare_fast", "chb"));
kelvo::commands::Branch wrap_compare_fast(kelvo::State& calc, char comparison, unsigned char name,
                                          bool negated) {
  using namespace kelvo::fuzz;
  if (over_budget(calc) || macro_budget_spent()) return kelvo::commands::Branch{};
  return real_compare_fast(calc, comparison, name, negated);
}
#define KELVO_FUZZ_OPERAND_SIG "PKNS_5ValueERKNS_6NumberEhh"
kelvo::commands::Branch real_compare_operand_fast(
    kelvo::State&, const kelvo::Value*, const kelvo::Number&, std::uint8_t,
    unsigned char) __asm__("__real_" KELVO_FUZZ_MANGLED("20compare_operand_fast",
                                                        KELVO_FUZZ_OPERAND_SIG));
kelvo::commands::Branch wrap_compare_operand_fast(
    kelvo::State& calc, const kelvo::Value* value, const kelvo::Number& operand,
    std::uint8_t outcomes,
    unsigned char name) __asm__("__wrap_" KELVO_FUZZ_MANGLED("20compare_operand_fast",
                                                             KELVO_FUZZ_OPERAND_SIG));
kelvo::commands::Branch wrap_compare_operand_fast(kelvo::State& calc, const kelvo::Value* value,
                                                  const kelvo::Number& operand,
                                                  std::uint8_t outcomes, unsigned char name) {
  using namespace kelvo::fuzz;
  if (over_budget(calc) || macro_budget_spent()) return kelvo::commands::Branch{};
  return real_compare_operand_fast(calc, value, operand, outcomes, name);
}

KELVO_FUZZ_WRAP(execute, KELVO_FUZZ_MANGLED("7execute", ""), macro_budget_spent())
KELVO_FUZZ_WRAP(read_and_run, KELVO_FUZZ_MANGLED("12read_and_run", ""), macro_budget_spent())
KELVO_FUZZ_WRAP_REGISTER(if_less, KELVO_FUZZ_MANGLED("7if_less", "Dib"), macro_budget_spent())
KELVO_FUZZ_WRAP_REGISTER(if_greater, KELVO_FUZZ_MANGLED("10if_greater", "Dib"),
                         macro_budget_spent())
KELVO_FUZZ_WRAP_REGISTER(if_equal, KELVO_FUZZ_MANGLED("8if_equal", "Dib"), macro_budget_spent())
KELVO_FUZZ_WRAP(add, KELVO_FUZZ_MANGLED("3add", ""), false)
KELVO_FUZZ_WRAP(subtract, KELVO_FUZZ_MANGLED("8subtract", ""), false)
KELVO_FUZZ_WRAP(multiply, KELVO_FUZZ_MANGLED("8multiply", ""), false)
KELVO_FUZZ_WRAP(divide, KELVO_FUZZ_MANGLED("6divide", ""), false)
KELVO_FUZZ_WRAP(remainder, KELVO_FUZZ_MANGLED("9remainder", ""), false)
KELVO_FUZZ_WRAP(divide_with_remainder, KELVO_FUZZ_MANGLED("21divide_with_remainder", ""), false)
KELVO_FUZZ_WRAP(power, KELVO_FUZZ_MANGLED("5power", ""), power_too_big(calc))
KELVO_FUZZ_WRAP(modular_power, KELVO_FUZZ_MANGLED("13modular_power", ""),
                modular_power_too_big(calc))
KELVO_FUZZ_WRAP(square_root, KELVO_FUZZ_MANGLED("11square_root", ""), false)
KELVO_FUZZ_WRAP(print_top, KELVO_FUZZ_MANGLED("9print_top", ""), false)
KELVO_FUZZ_WRAP(print_pop, KELVO_FUZZ_MANGLED("9print_pop", ""), false)
KELVO_FUZZ_WRAP(print_stack, KELVO_FUZZ_MANGLED("11print_stack", ""), false)
KELVO_FUZZ_WRAP(print_raw, KELVO_FUZZ_MANGLED("9print_raw", ""), false)
KELVO_FUZZ_WRAP(duplicate, KELVO_FUZZ_MANGLED("9duplicate", ""), false)
KELVO_FUZZ_WRAP_REGISTER(load, KELVO_FUZZ_MANGLED("4load", "Dib"), false)
KELVO_FUZZ_WRAP_REGISTER(load_element, KELVO_FUZZ_MANGLED("12load_element", "Dib"), false)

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
