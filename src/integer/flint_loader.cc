/*
 * Opens FLINT at run time and resolves its symbols into one static table that flint_functions()
 * hands out. load() runs once, so a failure is kept as null and not tried again. Wrapping is
 * decided in that same run: it must have been asked for before the first flint_functions() call to
 * have an effect.
 */
#include "integer/flint_loader.h"

#include <dlfcn.h>
#include <flint/fft.h>
#include <flint/flint.h>

#include <atomic>
#include <cstddef>

#include "integer/memory_functions.h"
#include "integer/shared_allocator.h"
#include "integer/small_blocks.h"

namespace kelvo::integer {

namespace {

std::atomic<std::uint64_t> asked{0};

// FLINT's functions as the process had them when FLINT was loaded; the
// wrappers allocate through them, and throw (see memory_functions.h) where
// FLINT would print and abort.
void* (*next_allocate)(std::size_t) = nullptr;
void* (*next_zeroed)(std::size_t, std::size_t) = nullptr;
void* (*next_reallocate)(void*, std::size_t) = nullptr;
void (*next_release)(void*) = nullptr;

void* checked(void* p) {
  if (p == nullptr) fail_out_of_memory();
  return p;
}
void* flint_allocate(std::size_t bytes) {
  void* p = checked(next_allocate(bytes));
  advise_huge(p, bytes);
  return p;
}
void* flint_zeroed(std::size_t count, std::size_t bytes) {
  return checked(next_zeroed(count, bytes));
}
void* flint_reallocate(void* p, std::size_t bytes) {
  void* moved = checked(next_reallocate(p, bytes));
  advise_huge(moved, bytes);
  return moved;
}
void flint_release(void* p) { next_release(p); }

// F comes from the destination pointer, so the symbol takes the type declared there.
template <class F>
bool bind(void* library, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(library, name));
  return f != nullptr;
}

const FlintFunctions* load() {
  // RTLD_NOW makes an unresolved function fail here, as a null, and not in the middle of a
  // product.
  void* library = dlopen(KELVO_FLINT_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  static FlintFunctions f;
  decltype(&__flint_set_memory_functions) set_memory = nullptr;
  decltype(&__flint_get_memory_functions) get_memory = nullptr;
  // On a missing symbol the table may be half filled, but null is returned in its place.
  if (!bind(library, "flint_mpn_mul_fft_main", f.multiply) ||
      !bind(library, "flint_set_num_threads", f.set_threads) ||
      !bind(library, "_flint_set_num_workers", f.allow_workers) ||
      !bind(library, "__flint_set_memory_functions", set_memory) ||
      !bind(library, "__flint_get_memory_functions", get_memory)) {
    return nullptr;
  }
  if (flint_memory_functions_wrapped()) {
    // Read before being replaced: in the other order the next_ pointers would name the wrappers,
    // which would then call themselves without end.
    get_memory(&next_allocate, &next_zeroed, &next_reallocate, &next_release);
    set_memory(flint_allocate, flint_zeroed, flint_reallocate, flint_release);
  }
  return &f;
}

}  // namespace

const FlintFunctions* flint_functions() {
  // Counted ahead of the load, so requests answered with null count too.
  asked.fetch_add(1, std::memory_order_relaxed);
  static const FlintFunctions* const loaded = load();
  return loaded;
}

std::uint64_t flint_requests() { return asked.load(std::memory_order_relaxed); }

}  // namespace kelvo::integer
