#include "integer/memory_functions.h"

#include <dlfcn.h>
#include <gmp.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <mutex>

#include "integer/small_blocks.h"

namespace kelvo::integer {

namespace {

using Allocate = void* (*)(std::size_t);
using Reallocate = void* (*)(void*, std::size_t, std::size_t);
using Release = void (*)(void*, std::size_t);

// What the new functions allocate through, fixed before they are installed.
Allocate next_allocate = nullptr;
Reallocate next_reallocate = nullptr;
Release next_release = nullptr;
// The limb GMP points every value without a block of its own at.
const void* empty_limb = nullptr;
std::atomic<bool> installed{false};

void* plain_allocate(std::size_t bytes) { return std::malloc(bytes); }
void* plain_reallocate(void* block, std::size_t, std::size_t bytes) {
  return std::realloc(block, bytes);
}
void plain_release(void* block, std::size_t) { std::free(block); }

struct Block {
  void* block = nullptr;
  std::size_t bytes = 0;
};

// The blocks a thread has given back and that may still be named by a
// value (see the header): the last one, and those that were last when an
// allocation failed. A value clears soon after its failure (as the
// exception passes its owner), so a few suffice.
struct Returned {
  Block last;
  std::array<Block, 16> stale{};
  std::size_t next_stale = 0;
  ~Returned() {
    if (last.block != nullptr) next_release(last.block, last.bytes);
  }
};
thread_local Returned returned;

[[noreturn]] void failed() {
  Returned& r = returned;
  if (r.last.block != nullptr) {
    r.stale[r.next_stale] = r.last;
    r.next_stale = (r.next_stale + 1) % r.stale.size();
    r.last = {};
  }
  fail_out_of_memory();
}

void* throwing_allocate(std::size_t bytes) {
  void* p = next_allocate(bytes);
  if (p == nullptr) failed();
  return p;
}

void* throwing_reallocate(void* block, std::size_t old_bytes, std::size_t new_bytes) {
  // A failed reallocation leaves the block as it was, and GMP writes the
  // new one into its value only after the call.
  void* moved = next_reallocate(block, old_bytes, new_bytes);
  if (moved == nullptr) failed();
  return moved;
}

void kept_release(void* block, std::size_t bytes) {
  if (block == empty_limb) return;
  Returned& r = returned;
  for (Block& s : r.stale) {
    if (s.block == block) {  // the second time: now no value names it
      next_release(s.block, s.bytes);
      s = {};
      return;
    }
  }
  if (r.last.block != nullptr) next_release(r.last.block, r.last.bytes);
  r.last = {block, bytes};
}

// GMP's own functions, which abort on a null: what the host left in place
// when it installed none.
bool gmp_defaults(Allocate a, Reallocate re, Release f) {
  return reinterpret_cast<void*>(a) == dlsym(RTLD_DEFAULT, "__gmp_default_allocate") &&
         reinterpret_cast<void*>(re) == dlsym(RTLD_DEFAULT, "__gmp_default_reallocate") &&
         reinterpret_cast<void*>(f) == dlsym(RTLD_DEFAULT, "__gmp_default_free");
}

std::atomic<bool> flint_wrapped{false};

}  // namespace

void install_gmp_memory_functions() {
  static std::once_flag once;
  std::call_once(once, [] {
    Allocate a = nullptr;
    Reallocate re = nullptr;
    Release f = nullptr;
    mp_get_memory_functions(&a, &re, &f);
    if (gmp_defaults(a, re, f)) {
      a = plain_allocate;
      re = plain_reallocate;
      f = plain_release;
    }
    next_allocate = a;
    next_reallocate = re;
    next_release = f;
    mpz_t probe;
    mpz_init(probe);
    if (probe->_mp_alloc == 0) empty_limb = probe->_mp_d;
    mpz_clear(probe);
    mp_set_memory_functions(throwing_allocate, throwing_reallocate, kept_release);
    // Every allocation of the process's GMP now calls into this library, so
    // it must never be unmapped, even once the host closes it.
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&throwing_allocate), &self) != 0 &&
        self.dli_fname != nullptr) {
      dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
    installed.store(true, std::memory_order_release);
  });
}

bool gmp_memory_functions_installed() { return installed.load(std::memory_order_acquire); }

void wrap_flint_memory_functions() { flint_wrapped.store(true, std::memory_order_relaxed); }

bool flint_memory_functions_wrapped() { return flint_wrapped.load(std::memory_order_relaxed); }

}  // namespace kelvo::integer
