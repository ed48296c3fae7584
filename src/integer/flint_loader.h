// FLINT, loaded on the first huge operation that asks for it. Linked in,
// FLINT and the libraries it needs would be loaded and bound at every start
// of the program, which most runs never use.
#ifndef KELVO_INTEGER_FLINT_LOADER_H_
#define KELVO_INTEGER_FLINT_LOADER_H_

#include <gmp.h>

#include <cstdint>

namespace kelvo::integer {

/// The few functions of FLINT's that kelvo calls.
struct FlintFunctions {
  /// {r, na + nb} = {a, na} * {b, nb}, na >= nb > 0, on the pool's threads
  /// the calling thread may ask for.
  void (*multiply)(mp_ptr r, mp_srcptr a, mp_size_t na, mp_srcptr b, mp_size_t nb) = nullptr;
  /// Makes the process-wide pool this many threads, the caller included.
  void (*set_threads)(int threads) = nullptr;
  /// Sets how many of the pool's threads the calling thread may ask for
  /// (FLINT's public setter can only lower the count, and a new thread
  /// starts at none).
  void (*allow_workers)(int workers) = nullptr;
};

/// FLINT's functions, loaded on the first call, or null when the library or
/// one of them is missing. FLINT's memory functions are wrapped at the load
/// when that was asked for (integer/memory_functions.h), and else left as
/// they are.
const FlintFunctions* flint_functions();

/// How many times flint_functions() has been called: a test tells by it that an
/// operation never came near FLINT.
std::uint64_t flint_requests();

}  // namespace kelvo::integer

#endif  // KELVO_INTEGER_FLINT_LOADER_H_
