// Leaks a calculator's state on purpose. Built only with the address sanitizer: the
// test passes when LeakSanitizer reports the leak, which shows that the
// sanitizer test run would catch a real one.
#include <cstddef>

#include "engine/interpreter.h"
#include "io/output_writer.h"
#include "state/state.h"

namespace {

__attribute__((noinline)) void leak_one_calculator() {
  kelvo::StringSink sink;
  kelvo::OutputWriter out(sink);
  auto* state = new kelvo::State("kelvo", out);
  kelvo::Interpreter interpreter(*state);
  kelvo::TextBytes bytes("[abc]sa 2 100^ la");
  (void)interpreter.evaluate(bytes);
  state = nullptr;  // the last pointer is gone
}

// Overwrites the dead stack frame, so no stale copy of the pointer is found.
__attribute__((noinline)) void scrub_stack() {
  volatile char pad[8192];
  for (std::size_t i = 0; i < sizeof pad; ++i) pad[i] = 0;
}

}  // namespace

int main() {
  leak_one_calculator();
  scrub_stack();
  return 0;
}
