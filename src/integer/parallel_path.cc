#include "integer/parallel_path.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

#include "integer/fast_product.h"
#include "integer/parallel.h"
#include "integer/task_pool.h"

namespace kelvo::integer {

namespace {

std::atomic<std::uint64_t> paths{0};

// The turn of one path at a time, and what only the one holding it reads
// or writes.
std::mutex turn;
unsigned flint_pool = 0;  // the size FLINT's pool was given, 0 before
bool first_path_done = false;
std::atomic<void (*)()> first_path_hook{nullptr};
thread_local bool holds_turn = false;

// The pool's threads one product may ask for: FLINT's transforms stop
// gaining at about eight threads, and a product that takes them all would
// leave the one running beside it (the two halves of a cut) on its own.
int fft_workers(unsigned threads) { return std::clamp(static_cast<int>(threads) - 1, 0, 7); }

// The parallel path only when its memory can be had: otherwise GMP's own,
// which needs less. Address space is what a limit (ulimit -v) refuses
// first, and threads take plenty of it: a stack each, for the tasks and for
// FLINT's pool, and the arenas glibc gives threads (64 MiB each).
bool affordable(std::size_t limbs, unsigned threads) {
  rlimit stack{};
  std::uint64_t stack_bytes = std::uint64_t{32} << 20;  // glibc's size when unlimited
  if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY) {
    stack_bytes = std::max<std::uint64_t>(stack.rlim_cur, std::uint64_t{1} << 20);
  }
  const std::uint64_t bytes = extra_bytes(limbs) + 2 * std::uint64_t{threads} * stack_bytes +
                              kArenas * (std::uint64_t{64} << 20);
  if (bytes > (std::uint64_t{1} << 46)) return false;
  void* probe = std::malloc(static_cast<std::size_t>(bytes));
  if (probe == nullptr) return false;
  std::free(probe);
  return true;
}

// FLINT's pool, made once, of `threads` threads with the caller's: only
// after as many threads were seen to start, since FLINT waits for ever for
// one that did not. Until then, false.
bool flint_pool_ready(const FlintFunctions* flint, unsigned threads) {
  if (flint_pool != 0) return true;
  if (!threads_can_start(threads - 1)) return false;
  flint->set_threads(static_cast<int>(threads));
  flint_pool = threads;
  return true;
}

}  // namespace

void set_first_path_hook(void (*hook)()) { first_path_hook.store(hook, std::memory_order_relaxed); }

bool threads_can_start(unsigned count) {
  std::mutex lock;
  std::condition_variable all_started;
  bool go = false;
  std::vector<std::thread> started;
  started.reserve(count);
  bool all = true;
  for (unsigned i = 0; i < count && all; ++i) {
    try {
      started.emplace_back([&] {
        std::unique_lock<std::mutex> hold(lock);
        all_started.wait(hold, [&go] { return go; });
      });
    } catch (const std::system_error&) {
      all = false;
    }
  }
  {
    const std::lock_guard<std::mutex> hold(lock);
    go = true;
  }
  all_started.notify_all();
  for (std::thread& t : started) t.join();
  return all;
}

ParallelPath::ParallelPath(std::size_t limbs) {
  const unsigned threads = thread_count();
  if (threads < 2) return;
  if (!holds_turn) {
    turn_ = std::unique_lock<std::mutex>(turn);
    holds_turn = true;
  }
  const FlintFunctions* flint = flint_functions();
  if (flint == nullptr || !affordable(limbs, threads) || !flint_pool_ready(flint, threads)) {
    return;
  }
  if (!first_path_done) {
    first_path_done = true;
    if (void (*const hook)() = first_path_hook.load(std::memory_order_relaxed)) hook();
  }
  paths.fetch_add(1, std::memory_order_relaxed);
  memory_.emplace();
  open_products(flint, fft_workers(threads));
  open_pool(threads - 1, allow_products_on_this_thread);
}

ParallelPath::~ParallelPath() {
  if (turn_.owns_lock()) holds_turn = false;
}

std::uint64_t paths_opened() { return paths.load(std::memory_order_relaxed); }

}  // namespace kelvo::integer
