#include "number/small_blocks.h"

#include <gmp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVO_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KELVO_UNDER_ASAN 1
#endif

namespace kelvo::small_blocks {

namespace {

struct FreeBlock {
  FreeBlock* next;
};

// One list, unlocked: install() is for a single-threaded program (the
// front end), and a library never installs these functions.
FreeBlock* free_list = nullptr;
std::size_t free_count = 0;

bool replaced = false;

// No exception may pass through GMP's C code, so a failed allocation ends
// the process the way GMP's own allocator does.
[[noreturn]] void out_of_memory(std::size_t bytes) {
  std::fprintf(stderr, "GNU MP: Cannot allocate memory (size=%zu)\n", bytes);
  std::abort();
}

void* system_allocate(std::size_t bytes) {
  void* p = std::malloc(bytes);
  if (p == nullptr) out_of_memory(bytes);
  return p;
}

void* allocate_small() {
  if (FreeBlock* b = free_list) {
    free_list = b->next;
    --free_count;
    return b;
  }
  return system_allocate(kBlockBytes);
}

void release_small(void* block) {
  if (free_count >= kMaxKept) {
    std::free(block);
    return;
  }
  auto* b = static_cast<FreeBlock*>(block);
  b->next = free_list;
  free_list = b;
  ++free_count;
}

}  // namespace

void* allocate(std::size_t bytes) {
  return bytes <= kBlockBytes ? allocate_small() : system_allocate(bytes);
}

void release(void* block, std::size_t bytes) {
  if (block == nullptr) return;
  if (bytes <= kBlockBytes) {
    release_small(block);
  } else {
    std::free(block);
  }
}

void* reallocate(void* block, std::size_t old_bytes, std::size_t new_bytes) {
  if (old_bytes <= kBlockBytes) {
    if (new_bytes <= kBlockBytes) return block;  // the block already has room
    void* bigger = system_allocate(new_bytes);
    std::memcpy(bigger, block, old_bytes);
    release_small(block);
    return bigger;
  }
  if (new_bytes <= kBlockBytes) {
    // Shrinking into the small class: the block must hold kBlockBytes, since
    // it is freed as a small block later.
    void* small = allocate_small();
    std::memcpy(small, block, new_bytes);
    std::free(block);
    return small;
  }
  void* moved = std::realloc(block, new_bytes);
  if (moved == nullptr) out_of_memory(new_bytes);
  return moved;
}

std::size_t kept() { return free_count; }

bool installed() { return replaced; }

void install() {
#ifndef KELVO_UNDER_ASAN
  mp_set_memory_functions(allocate, reallocate, release);
  replaced = true;
#endif
}

}  // namespace kelvo::small_blocks
