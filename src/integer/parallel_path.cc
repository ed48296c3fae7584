#include "integer/parallel_path.h"

#include <algorithm>
#include <atomic>

#include "integer/fast_product.h"
#include "integer/task_pool.h"

namespace kelvo::integer {

namespace {

std::atomic<std::uint64_t> paths{0};

// The pool's threads one product may ask for: FLINT's transforms stop
// gaining at about eight threads, and a product that takes them all would
// leave the one running beside it (the two halves of a cut) on its own.
int fft_workers(unsigned threads) { return std::clamp(static_cast<int>(threads) - 1, 0, 7); }

}  // namespace

ParallelPath::ParallelPath(const FlintFunctions* flint, unsigned threads) {
  paths.fetch_add(1, std::memory_order_relaxed);
  static unsigned flint_pool = 0;  // the size FLINT's pool was given
  if (flint_pool != threads) {
    flint->set_threads(static_cast<int>(threads));
    flint_pool = threads;
  }
  open_products(flint, fft_workers(threads));
  open_pool(threads - 1, allow_products_on_this_thread);
}

std::uint64_t paths_opened() { return paths.load(std::memory_order_relaxed); }

}  // namespace kelvo::integer
