// Several calculators, each on a thread of its own, doing huge products,
// quotients, roots and conversions at once: each gives the bytes it gives
// alone, and none waits for ever (FLINT's pool and the task pool are the
// process's, and the calculators take turns at them). The thresholds are
// lowered, so that the runs stay quick under ThreadSanitizer, which runs
// this suite for races.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "integer/parallel.h"
#include "kelvo/kelvo.h"

namespace kelvo {
namespace {

constexpr integer::Thresholds kLow{
    /*multiply_limbs=*/12, /*divide_limbs=*/10, /*quotient_limbs=*/10,
    /*root_limbs=*/6,      /*text_limbs=*/16,   /*leaf_limbs=*/5};

// Each past every lowered threshold: products and powers, a quotient, a
// root, printing and reading a number of thousands of digits.
const char* const kPrograms[] = {
    "3 40000^ 7 30000^ * d 1000000007%p 2 20000^ / 1000000007%p",
    "40k 5 9000^ v 10 200^ * 1000000007%p",
    "7 50000^ d p 12345678901234567890 %p",
    "11 20000^ 13 20000^ * 17 9000^ / 20k v 2 300^ * 1000000007%p",
};

std::string alone(const char* program) {
  Embedded calc;
  calc.feed(program);
  return calc.take_output();
}

// Ends the process when the threads are not done by the deadline: a
// deadlock is a failure, not a test that never ends.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock<std::mutex> hold(lock_);
          if (!done_cv_.wait_for(hold, limit, [this] { return done_; })) {
            std::fputs("the calculators did not finish: deadlock\n", stderr);
            std::_Exit(2);
          }
        }) {}
  ~Watchdog() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex lock_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

TEST(ParallelHosts, FourCalculatorsOnFourThreadsGiveTheBytesEachGivesAlone) {
  integer::set_thresholds(kLow);
  set_thread_count(4);
  std::vector<std::string> expected;
  for (const char* p : kPrograms) expected.push_back(alone(p));
  for (const std::string& e : expected) ASSERT_GT(e.size(), 5u);
  const std::uint64_t paths_before = integer::counters().paths;
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    const Watchdog watchdog(std::chrono::seconds(240));
    std::vector<std::string> got(std::size(kPrograms));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < std::size(kPrograms); ++i) {
      threads.emplace_back([&, i] {
        Embedded calc;
        ready.fetch_add(1);
        while (ready.load() < static_cast<int>(std::size(kPrograms))) std::this_thread::yield();
        for (int k = 0; k < 2; ++k) {
          calc.feed(kPrograms[i]);
          got[i] += calc.take_output();
        }
      });
    }
    for (std::thread& t : threads) t.join();
    for (std::size_t i = 0; i < std::size(kPrograms); ++i) {
      EXPECT_EQ(got[i], expected[i] + expected[i]) << "round " << round << ": " << kPrograms[i];
    }
  }
  EXPECT_GT(integer::counters().paths, paths_before) << "the parallel paths ran";
  integer::set_thresholds(integer::default_thresholds());
  set_thread_count(0);
}

}  // namespace
}  // namespace kelvo
