// Both fuzz targets run under kelvo's own GMP allocator (integer/small_blocks),
// as the program does: the fuzzer's main calls this once, before the first
// input and so before any GMP number exists. Under the address sanitizer
// install() gives GMP plain pass-through functions, so that the sanitizer
// sees every block; in the allocator build (the fuzz-allocator preset) the
// free list and the kept large block themselves are fuzzed, and a build that
// lost them would fail here rather than fuzz the wrong allocator.
#include <cstdio>
#include <cstdlib>

#include "integer/small_blocks.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  kelvo::integer::install_small_blocks();
#ifndef KELVO_UNDER_ASAN
  if (!kelvo::integer::small_blocks_installed()) {
    std::fputs("kelvo's GMP allocator is not in place\n", stderr);
    std::abort();
  }
#endif
  return 0;
}
