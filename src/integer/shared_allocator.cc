/*
 * Serves GMP from malloc, realloc and free while a scope lives, then restores the functions it
 * saved. Large blocks get huge page advice before they are returned. Small ones are rounded up, so
 * the free list can take them over later.
 */
#include "integer/shared_allocator.h"

#include <gmp.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "integer/small_blocks.h"

namespace kelvo::integer {

namespace {

constexpr std::size_t kSmall = kBlockBytes;

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void advise_huge(void* block, std::size_t bytes) {
  if (bytes < kHugeFrom) return;
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  // Bytes to the next 2 MiB boundary: a 4 MiB block at 5 MiB skips 1 and advises 2 of the
  // remaining 3.
  const std::size_t skip = (kHugePage - address % kHugePage) % kHugePage;
  if (bytes <= skip) return;
  const std::size_t length = (bytes - skip) / kHugePage * kHugePage;
  // Advice only: a system without huge pages refuses it, and nothing
  // changes.
  if (length > 0) madvise(static_cast<char*>(block) + skip, length, MADV_HUGEPAGE);
}

void* shared_allocate(std::size_t bytes) {
  void* p = std::malloc(std::max(bytes, kSmall));
  if (p == nullptr) fail_out_of_memory();
  advise_huge(p, bytes);
  return p;
}

void* shared_reallocate(void* block, std::size_t old_bytes, std::size_t new_bytes) {
  if (new_bytes <= kSmall) {
    // Shrinking below allocates anew, since realloc to new_bytes could leave less than the kSmall
    // bytes a small block must hold.
    if (old_bytes <= kSmall) return block;
    void* small = shared_allocate(new_bytes);
    std::memcpy(small, block, new_bytes);
    std::free(block);
    return small;
  }
  void* moved = std::realloc(block, new_bytes);
  if (moved == nullptr) fail_out_of_memory();
  advise_huge(moved, new_bytes);
  return moved;
}

void shared_release(void* block, std::size_t /*bytes*/) { std::free(block); }

SharedMemoryScope::SharedMemoryScope() {
  if (small_blocks_installed()) {
    // A nested scope saves the shared functions, so scopes must end in reverse order.
    mp_get_memory_functions(&allocate_, &reallocate_, &release_);
    mp_set_memory_functions(shared_allocate, shared_reallocate, shared_release);
    swapped_ = true;
  }
}

SharedMemoryScope::~SharedMemoryScope() {
  if (swapped_) mp_set_memory_functions(allocate_, reallocate_, release_);
}

}  // namespace kelvo::integer
