#include "integer/small_blocks.h"

#include <gmp.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kelvo::integer {

namespace {

struct FreeBlock {
  FreeBlock* next;
};

// One list, unlocked: install_small_blocks() is for a single-threaded program (the
// front end), and a library never installs these functions.
FreeBlock* free_list = nullptr;
std::size_t free_count = 0;

bool replaced = false;

std::atomic<OutOfMemoryHandler> out_of_memory_handler{nullptr};

void* system_allocate(std::size_t bytes) {
  void* p = std::malloc(bytes);
  if (p == nullptr) fail_out_of_memory();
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

// The last larger block given back, kept for the next request it can hold.
// A loop that divides a big value and drops the one before it (a series
// summed term by term) frees a block of nearly the size it asks for next;
// handing it back directly saves the general allocator's search and
// coalescing on every pass. GMP takes a block for the size it asked for, so
// the kept size is the one GMP gave back, never more than the block holds.
void* large_block = nullptr;
std::size_t large_block_bytes = 0;

void* allocate_large(std::size_t bytes) {
  // At most twice the request, so a small value does not hold a big block.
  if (large_block != nullptr && large_block_bytes >= bytes && large_block_bytes / 2 <= bytes) {
    void* b = large_block;
    large_block = nullptr;
    return b;
  }
  return system_allocate(bytes);
}

void release_large(void* block, std::size_t bytes) {
  if (bytes > kMaxKeptLargeBytes) {
    std::free(block);
    return;
  }
  std::free(large_block);
  large_block = block;
  large_block_bytes = bytes;
}

}  // namespace

void fail_out_of_memory() {
  if (OutOfMemoryHandler handler = out_of_memory_handler.load(std::memory_order_relaxed)) {
    handler();
  }
  throw std::bad_alloc();
}

void* small_allocate(std::size_t bytes) {
  return bytes <= kBlockBytes ? allocate_small() : allocate_large(bytes);
}

void small_release(void* block, std::size_t bytes) {
  if (block == nullptr) return;
  if (bytes <= kBlockBytes) {
    release_small(block);
  } else {
    release_large(block, bytes);
  }
}

void* small_reallocate(void* block, std::size_t old_bytes, std::size_t new_bytes) {
  if (old_bytes <= kBlockBytes) {
    if (new_bytes <= kBlockBytes) return block;  // the block already has room
    void* bigger = allocate_large(new_bytes);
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
  if (moved == nullptr) fail_out_of_memory();
  return moved;
}

#ifdef KELVO_UNDER_ASAN
namespace {

// Every block straight from malloc, so that the sanitizer sees each one.
void* plain_allocate(std::size_t bytes) { return system_allocate(bytes); }

void* plain_reallocate(void* block, std::size_t, std::size_t new_bytes) {
  void* moved = std::realloc(block, new_bytes);
  if (moved == nullptr) fail_out_of_memory();
  return moved;
}

void plain_release(void* block, std::size_t) { std::free(block); }

}  // namespace
#endif

std::size_t small_blocks_kept() { return free_count; }

std::size_t large_blocks_kept() { return large_block == nullptr ? 0 : large_block_bytes; }

bool small_blocks_installed() { return replaced; }

void set_out_of_memory_handler(OutOfMemoryHandler handler) {
  out_of_memory_handler.store(handler, std::memory_order_relaxed);
}

void install_small_blocks() {
#ifdef KELVO_UNDER_ASAN
  mp_set_memory_functions(plain_allocate, plain_reallocate, plain_release);
#else
  mp_set_memory_functions(small_allocate, small_reallocate, small_release);
  replaced = true;
#endif
}

}  // namespace kelvo::integer
