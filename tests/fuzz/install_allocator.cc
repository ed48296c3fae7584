// Both fuzz targets run under kelvo's own GMP allocator (number/small_blocks),
// as the program does: the fuzzer's main calls this once, before the first
// input and so before any GMP number exists. Under the address sanitizer
// install() gives GMP plain pass-through functions, so that the sanitizer
// sees every block; in the allocator build (the fuzz-allocator preset) the
// free list and the kept large block themselves are fuzzed, and a build that
// lost them would fail here rather than fuzz the wrong allocator.
#include <cstdio>
#include <cstdlib>

#include "number/small_blocks.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  kelvo::small_blocks::install();
#ifndef KELVO_UNDER_ASAN
  if (!kelvo::small_blocks::installed()) {
    std::fputs("kelvo's GMP allocator is not in place\n", stderr);
    std::abort();
  }
#endif
  return 0;
}
