// GMP's memory functions while tasks run. The front end gives GMP a free
// list that takes no lock (number/small_blocks.h); while tasks of the
// parallel paths run, GMP's memory functions are plain malloc and free
// that keep that list's rule (every block of up to kBlockBytes holds
// kBlockBytes), so blocks pass between the two sets either way. glibc's
// allocator is tuned for threads once, for the whole process, the first
// time.
#ifndef KELVO_NUMBER_SHARED_ALLOCATOR_H_
#define KELVO_NUMBER_SHARED_ALLOCATOR_H_

#include <cstddef>

namespace kelvo::shared_allocator {

/// The most arenas glibc makes for the process once tuned (each reserves
/// 64 MiB of address space).
inline constexpr std::size_t kArenas = 8;

/// Held by the caller's thread while tasks may allocate: GMP's memory
/// functions are the shared ones from its making to its end (when the free
/// list is installed; otherwise they are already safe for threads).
class Scope {
 public:
  Scope();
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  void* (*allocate_)(std::size_t) = nullptr;
  void* (*reallocate_)(void*, std::size_t, std::size_t) = nullptr;
  void (*release_)(void*, std::size_t) = nullptr;
  bool swapped_ = false;
};

/// The shared functions, with GMP's signatures; a failed allocation ends
/// the process through small_blocks::fail_out_of_memory().
void* allocate(std::size_t bytes);
void* reallocate(void* block, std::size_t old_bytes, std::size_t new_bytes);
void release(void* block, std::size_t bytes);

}  // namespace kelvo::shared_allocator

#endif  // KELVO_NUMBER_SHARED_ALLOCATOR_H_
