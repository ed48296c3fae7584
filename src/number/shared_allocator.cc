#include "number/shared_allocator.h"

#include <gmp.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "number/small_blocks.h"

namespace kelvo::shared_allocator {

namespace {

constexpr std::size_t kSmall = small_blocks::kBlockBytes;

bool tuned = false;  // the caller's thread only

// A fixed threshold for mapping blocks on their own: with glibc's sliding
// one, blocks of many megabytes freed by one task's thread stay in that
// thread's arena, and the peak grows with the number of tasks. And few
// arenas, for the address space.
void tune_once() {
  if (tuned) return;
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  mallopt(M_ARENA_MAX, static_cast<int>(kArenas));
  tuned = true;
}

}  // namespace

void* allocate(std::size_t bytes) {
  void* p = std::malloc(std::max(bytes, kSmall));
  if (p == nullptr) small_blocks::fail_out_of_memory();
  return p;
}

void* reallocate(void* block, std::size_t old_bytes, std::size_t new_bytes) {
  if (new_bytes <= kSmall) {
    if (old_bytes <= kSmall) return block;
    void* small = allocate(new_bytes);
    std::memcpy(small, block, new_bytes);
    std::free(block);
    return small;
  }
  void* moved = std::realloc(block, new_bytes);
  if (moved == nullptr) small_blocks::fail_out_of_memory();
  return moved;
}

void release(void* block, std::size_t /*bytes*/) { std::free(block); }

Scope::Scope() {
  tune_once();
  if (small_blocks::installed()) {
    mp_get_memory_functions(&allocate_, &reallocate_, &release_);
    mp_set_memory_functions(allocate, reallocate, release);
    swapped_ = true;
  }
}

Scope::~Scope() {
  if (swapped_) mp_set_memory_functions(allocate_, reallocate_, release_);
}

}  // namespace kelvo::shared_allocator
