// What an entry point of parallel.h holds while it takes its parallel path:
// FLINT's pool as large as the threads allowed, as many helpers for tasks
// beside the caller's thread, and GMP's memory functions safe for them. The
// rooms under the entry points (fast_product, newton_division,
// inverse_root, to_text, from_text) run only while one is held.
#ifndef KELVO_INTEGER_PARALLEL_PATH_H_
#define KELVO_INTEGER_PARALLEL_PATH_H_

#include <cstdint>

#include "integer/flint_loader.h"
#include "integer/shared_allocator.h"

namespace kelvo::integer {

/// Held on the caller's thread for one operation on `threads` threads (2
/// or more) with FLINT's `flint`.
class ParallelPath {
 public:
  ParallelPath(const FlintFunctions* flint, unsigned threads);
  ParallelPath(const ParallelPath&) = delete;
  ParallelPath& operator=(const ParallelPath&) = delete;

 private:
  SharedMemoryScope memory_;
};

/// Paths opened since the process started.
std::uint64_t paths_opened();

}  // namespace kelvo::integer

#endif  // KELVO_INTEGER_PARALLEL_PATH_H_
