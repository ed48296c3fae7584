// The helper threads of the parallel paths: every task runs exactly once,
// on a helper or on its waiter, nested pairs included; what a task throws
// reaches its waiter; a group's tasks are waited for even when one fails.
// Run under the thread sanitizer too.
#include "integer/task_pool.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <thread>

namespace kelvo {
namespace {

std::atomic<unsigned> prepared{0};
void count_preparation() { prepared.fetch_add(1); }

// The leaves [from, from + n) of a tree of pairs, each leaf counted.
template <std::size_t N>
void leaves(std::array<std::atomic<int>, N>& ran, std::size_t from, std::size_t n) {
  if (n == 1) {
    ran[from].fetch_add(1);
    return;
  }
  const std::size_t half = n / 2;
  integer::both([&] { leaves(ran, from, half); }, [&] { leaves(ran, from + half, n - half); });
}

TEST(ParallelTaskPool, EveryTaskOfNestedPairsRunsOnce) {
  for (const unsigned helpers : {0u, 1u, 3u, 7u}) {
    integer::open_pool(helpers, count_preparation);
    const std::uint64_t taken_before = integer::tasks_taken();
    prepared = 0;
    std::array<std::atomic<int>, 777> ran{};
    leaves(ran, 0, ran.size());
    for (std::size_t i = 0; i < ran.size(); ++i) {
      ASSERT_EQ(ran[i].load(), 1) << "leaf " << i << ", " << helpers << " helpers";
    }
    const std::uint64_t taken = integer::tasks_taken() - taken_before;
    // Each task a helper takes is prepared for first; with none, the
    // waiter runs them all.
    EXPECT_EQ(prepared.load(), taken) << helpers << " helpers";
    if (helpers == 0) {
      EXPECT_EQ(taken, 0u);
    }
  }
  integer::open_pool(0, nullptr);
}

TEST(ParallelTaskPool, WhatATaskThrowsReachesItsWaiter) {
  integer::open_pool(3, nullptr);
  for (int round = 0; round < 20; ++round) {
    // The thrown half on a helper (the caller's half keeps it waiting
    // until the helper has it, or lets it go to the waiter) and on the
    // caller's own thread.
    std::atomic<bool> other_done{false};
    EXPECT_THROW(
        integer::both([&] { other_done = true; }, [] { throw std::runtime_error("task failed"); }),
        std::runtime_error);
    EXPECT_TRUE(other_done.load());
    std::atomic<bool> helper_done{false};
    EXPECT_THROW(integer::both([] { throw std::runtime_error("caller failed"); },
                               [&] { helper_done = true; }),
                 std::runtime_error);
    EXPECT_TRUE(helper_done.load()) << "the other half is done before the throw leaves both()";
  }
  // The pool works on after failures.
  std::array<std::atomic<int>, 64> ran{};
  leaves(ran, 0, ran.size());
  for (const std::atomic<int>& r : ran) EXPECT_EQ(r.load(), 1);
  integer::open_pool(0, nullptr);
}

TEST(ParallelTaskPool, AGroupWaitsForAllItsTasksAndReportsAFailure) {
  integer::open_pool(2, nullptr);
  std::array<std::atomic<int>, 40> ran{};
  struct Job {
    std::atomic<int>* counter;
    bool fails;
    void operator()() const {
      counter->fetch_add(1);
      if (fails) throw std::runtime_error("job failed");
    }
  };
  std::array<Job, 40> jobs{};
  for (std::size_t i = 0; i < jobs.size(); ++i) jobs[i] = Job{&ran[i], i == 17 || i == 30};
  {
    integer::Group group;
    for (Job& j : jobs) group.offer(j);
    EXPECT_THROW(group.wait(), std::runtime_error);
  }
  for (std::size_t i = 0; i < ran.size(); ++i) EXPECT_EQ(ran[i].load(), 1) << "job " << i;
  // A group left without wait() still waits for its tasks at its end.
  std::array<std::atomic<int>, 40> again{};
  for (std::size_t i = 0; i < jobs.size(); ++i) jobs[i] = Job{&again[i], false};
  {
    integer::Group group;
    for (Job& j : jobs) group.offer(j);
  }
  for (std::size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i].load(), 1) << "job " << i;
  integer::open_pool(0, nullptr);
}

}  // namespace
}  // namespace kelvo
