// A free list for GMP's small limb blocks. A typed number, a sum of two small
// numbers or a copy made by `d` each needs a block of one or two limbs, and
// the general allocator's malloc and free cost about as much as the
// arithmetic itself; kept blocks are handed out again without either.
#ifndef KELVO_INTEGER_SMALL_BLOCKS_H_
#define KELVO_INTEGER_SMALL_BLOCKS_H_

#include <cstddef>

// Built with the address sanitizer (clang tells by __has_feature, g++ by
// __SANITIZE_ADDRESS__).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVO_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KELVO_UNDER_ASAN 1
#endif

namespace kelvo::integer {

/// No block is kept under the address sanitizer, so that it sees every
/// allocation; what depends on that asks this.
#ifdef KELVO_UNDER_ASAN
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

/// Every block of this size or less is a block of exactly this size.
inline constexpr std::size_t kBlockBytes = 32;
/// At most this many free blocks are kept; more go back to free.
inline constexpr std::size_t kMaxKept = 4096;
/// One larger block, of at most this size, is kept as well; a bigger one
/// goes back to free at once (the system maps such blocks on their own).
inline constexpr std::size_t kMaxKeptLargeBytes = std::size_t{1} << 17;

/// Makes these functions GMP's memory functions. They take no lock, so only a
/// single-threaded program installs them, and it calls this first
/// in main, before any GMP number exists: a block made by malloc and freed
/// here would otherwise be taken for a full-sized small block. A library
/// never calls it (it would change its host's GMP). Under the address
/// sanitizer no block is kept, so that every allocation stays visible to
/// it.
void install_small_blocks();

/// What a failed allocation does first. The front end sets one that reports
/// an internal failure, delivers the output it holds and ends the process
/// with status 101 (for a program, memory that runs out is the end of the
/// run). A handler that returns, or none, leaves the failure to
/// fail_out_of_memory(), which throws.
using OutOfMemoryHandler = void (*)() noexcept;
void set_out_of_memory_handler(OutOfMemoryHandler handler);

/// A failed allocation of the kernel's (its allocators' and the wrapped
/// GMP and FLINT functions' of memory_functions.h, on any thread): the
/// handler, then std::bad_alloc. A task's exception reaches the thread that
/// waits for it (task_pool.h).
[[noreturn]] void fail_out_of_memory();

/// The status the front end's handler ends the process with.
inline constexpr int kOutOfMemoryStatus = 101;

/// True when install_small_blocks() made the free list GMP's allocator (never under the
/// address sanitizer).
bool small_blocks_installed();

// With GMP's signatures; a failed allocation goes to fail_out_of_memory().
void* small_allocate(std::size_t bytes);
void* small_reallocate(void* block, std::size_t old_bytes, std::size_t new_bytes);
void small_release(void* block, std::size_t bytes);

/// How many free blocks are kept now.
std::size_t small_blocks_kept();
/// The size of the larger block kept now, 0 for none.
std::size_t large_blocks_kept();

}  // namespace kelvo::integer

#endif  // KELVO_INTEGER_SMALL_BLOCKS_H_
