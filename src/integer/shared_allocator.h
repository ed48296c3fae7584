// GMP's memory functions while tasks run. The front end gives GMP a free
// list that takes no lock (integer/small_blocks.h); while tasks of the
// parallel paths run, GMP's memory functions are plain malloc and free
// that keep that list's rule (every block of up to kBlockBytes holds
// kBlockBytes), so blocks pass between the two sets either way.
#ifndef KELVO_INTEGER_SHARED_ALLOCATOR_H_
#define KELVO_INTEGER_SHARED_ALLOCATOR_H_

#include <cstddef>

namespace kelvo::integer {

/// The arenas the threads of a parallel path are reckoned to make (each
/// reserves 64 MiB of address space): the limit the front end gives glibc
/// (set_first_path_hook in parallel.h), and about what a path's threads
/// take without one.
inline constexpr std::size_t kArenas = 8;

/// Held by the caller's thread while tasks may allocate: GMP's memory
/// functions are the shared ones from its making to its end (when the free
/// list is installed; otherwise they are already safe for threads).
class SharedMemoryScope {
 public:
  SharedMemoryScope();
  ~SharedMemoryScope();
  SharedMemoryScope(const SharedMemoryScope&) = delete;
  SharedMemoryScope& operator=(const SharedMemoryScope&) = delete;

 private:
  void* (*allocate_)(std::size_t) = nullptr;
  void* (*reallocate_)(void*, std::size_t, std::size_t) = nullptr;
  void (*release_)(void*, std::size_t) = nullptr;
  bool swapped_ = false;
};

/// Blocks of this size or more are asked to be backed by huge pages, where
/// the system leaves that to the program: each is mapped on its own and
/// written through soon after, and with 4 KiB pages a huge conversion
/// spends most of its system time taking page faults.
inline constexpr std::size_t kHugeFrom = std::size_t{4} << 20;
/// Gives that advice for `block` when it is that large (the 2 MiB pages
/// wholly inside it); nothing when the system refuses.
void advise_huge(void* block, std::size_t bytes);

/// The shared functions, with GMP's signatures; a failed allocation goes
/// to fail_out_of_memory() (small_blocks.h).
void* shared_allocate(std::size_t bytes);
void* shared_reallocate(void* block, std::size_t old_bytes, std::size_t new_bytes);
void shared_release(void* block, std::size_t bytes);

}  // namespace kelvo::integer

#endif  // KELVO_INTEGER_SHARED_ALLOCATOR_H_
