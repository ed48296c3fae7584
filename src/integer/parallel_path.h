// What an entry point of parallel.h holds while it takes its parallel path:
// its turn (one path at a time in the process, since FLINT's pool and the
// task pool are the process's), FLINT's pool set up, as many helpers for
// tasks beside the caller's thread as the threads allowed, and GMP's memory
// functions safe for them. The rooms under the entry points (fast_product,
// newton_division, inverse_root, to_text, from_text) run only while one is
// open.
#ifndef KELVO_INTEGER_PARALLEL_PATH_H_
#define KELVO_INTEGER_PARALLEL_PATH_H_

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "integer/flint_loader.h"
#include "integer/shared_allocator.h"

namespace kelvo::integer {

/// Held on the caller's thread for one operation on values of about
/// `limbs` limbs. It opens when more than one thread is allowed (asked
/// first, costing nothing), FLINT loads, the memory the path needs can be
/// had and FLINT's pool could be set up; otherwise the operation is GMP's
/// on the caller's thread. A thread that asks while another's path is open
/// waits for it to end; one opened inside another on the same thread takes
/// the turn its thread holds.
class ParallelPath {
 public:
  explicit ParallelPath(std::size_t limbs);
  ~ParallelPath();
  ParallelPath(const ParallelPath&) = delete;
  ParallelPath& operator=(const ParallelPath&) = delete;

  bool open() const { return memory_.has_value(); }

 private:
  std::unique_lock<std::mutex> turn_;
  std::optional<SharedMemoryScope> memory_;
};

/// Paths opened since the process started.
std::uint64_t paths_opened();

/// Whether `count` threads can run at once beside the caller's: each is
/// started, and all end once the last has started (none when one cannot
/// be). FLINT's pool does not survive a thread it cannot start.
bool threads_can_start(unsigned count);

}  // namespace kelvo::integer

#endif  // KELVO_INTEGER_PARALLEL_PATH_H_
