// When the parallel paths start: each operation at and just below its
// threshold, each in a fresh process (this test program started again), so
// that FLINT's loading and every thread show: below a threshold, or with
// one thread, nothing is loaded, probed or started; at it, FLINT is loaded
// and threads run. And what ends such a process: a failed allocation on a
// task's thread is the program's internal failure, not an abort. And how
// many threads there are: KELVO_THREADS, or the CPUs the process may use.
#include <dirent.h>
#include <gmpxx.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "integer/parallel.h"
#include "integer/shared_allocator.h"
#include "integer/small_blocks.h"
#include "integer/task_pool.h"

extern char** environ;

namespace kelvo {
namespace {

unsigned threads_of_this_process() {
  unsigned n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// A value of exactly `limbs` limbs.
mpz_class of_limbs(std::size_t limbs) {
  static gmp_randclass random(gmp_randinit_default);
  mpz_class v = random.get_z_bits(limbs * GMP_NUMB_BITS);
  mpz_setbit(v.get_mpz_t(), limbs * GMP_NUMB_BITS - 1);
  return v;
}

std::string decimal_digits(std::size_t n) {
  std::string d(n, '0');
  for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<char>('1' + (i * 7919) % 9);
  return d;
}

// Each operation on operands just below, or at, the default threshold of
// its path (multiply: both factors of 50,000 limbs; text: 20,000 limbs, or
// 380,000 decimal digits; a power: twice the product's threshold in bits,
// for the odd part of its base; division and root: never).
struct Case {
  const char* name;
  unsigned threads;
  bool parallel;  // expected: FLINT loaded, threads started
  void (*run)();
};

constexpr Case kCases[] = {
    {"product below", 8, false,
     [] {
       const mpz_class a = of_limbs(49999), b = of_limbs(60000);
       mpz_class r;
       integer::multiply(r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
     }},
    {"product at", 8, true,
     [] {
       const mpz_class a = of_limbs(50000), b = of_limbs(50000);
       mpz_class r;
       integer::multiply(r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
     }},
    {"product at, one thread", 1, false,
     [] {
       const mpz_class a = of_limbs(50000);
       mpz_class r;
       integer::multiply(r.get_mpz_t(), a.get_mpz_t(), a.get_mpz_t());
     }},
    {"3^e below", 8, false,
     [] {
       mpz_class r;
       integer::pow_ui(r.get_mpz_t(), mpz_class(3).get_mpz_t(), 3199999);
     }},
    {"3^e at", 8, true,
     [] {
       mpz_class r;
       integer::pow_ui(r.get_mpz_t(), mpz_class(3).get_mpz_t(), 3200000);
     }},
    {"-6^e below (odd part 3)", 8, false,
     [] {
       mpz_class r;
       integer::pow_ui(r.get_mpz_t(), mpz_class(-6).get_mpz_t(), 3199999);
     }},
    {"-6^e at (odd part 3)", 8, true,
     [] {
       mpz_class r;
       integer::pow_ui(r.get_mpz_t(), mpz_class(-6).get_mpz_t(), 3200000);
     }},
    {"a power of two, far past", 8, false,
     [] {
       mpz_class r;
       integer::pow_ui(r.get_mpz_t(), mpz_class(-8).get_mpz_t(), 30000001);
     }},
    {"3^e at, one thread", 1, false,
     [] {
       mpz_class r;
       integer::pow_ui(r.get_mpz_t(), mpz_class(3).get_mpz_t(), 3200000);
     }},
    {"decimal text below", 8, false,
     [] {
       const mpz_class v = of_limbs(19999);
       (void)integer::get_str(v.get_mpz_t(), 10, 1);
     }},
    {"decimal text at", 8, true,
     [] {
       const mpz_class v = -of_limbs(20000);
       (void)integer::get_str(v.get_mpz_t(), 10, 1);
     }},
    {"hexadecimal text far past", 8, false,
     [] {
       const mpz_class v = of_limbs(80000);
       (void)integer::get_str(v.get_mpz_t(), 16, 1);
     }},
    {"decimal digits below", 8, false,
     [] {
       const std::string d = decimal_digits(379999);
       mpz_class r;
       integer::set_str(r.get_mpz_t(), d.c_str(), d.size(), 10);
     }},
    {"decimal digits at", 8, true,
     [] {
       const std::string d = decimal_digits(380000);
       mpz_class r;
       integer::set_str(r.get_mpz_t(), d.c_str(), d.size(), 10);
     }},
    {"a quotient and a root, far past", 8, false,
     [] {
       const mpz_class a = of_limbs(200000), d = of_limbs(60000);
       mpz_class q, r;
       integer::tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), a.get_mpz_t(), d.get_mpz_t());
       integer::sqrt(q.get_mpz_t(), a.get_mpz_t());
     }},
};

// What a child reports in its exit status.
constexpr int kFlintAsked = 1;
constexpr int kPathOpened = 2;
constexpr int kThreadsStarted = 4;

constexpr int kHandlerStatus = 42;

// What the waiter caught from a task whose allocation failed.
constexpr int kThrownToTheWaiter = 43;

// An allocation that cannot be had, on a helper thread while the caller's
// thread runs the other half of the pair: through the handler, which ends
// the process, or, without one, std::bad_alloc carried to the waiter.
[[noreturn]] void fail_on_a_task() {
  integer::set_thread_count(4);
  integer::open_pool(3, nullptr);
  std::atomic<bool> started{false};
  try {
    integer::both(
        [&] {
          // The other half is on a helper once this sees it start.
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
          while (!started.load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
          }
        },
        [&] {
          started = true;
          (void)integer::shared_allocate(std::size_t{1} << 60);
        });
  } catch (const std::bad_alloc&) {
    std::_Exit(kThrownToTheWaiter);
  }
  std::_Exit(0);  // not reached: the allocation fails
}

// The child's side: when started with KELVO_START_CASE, this program runs
// that case before any test and ends with what it saw; with
// KELVO_FAIL_ON_A_TASK, it fails an allocation on a task's thread, with a
// handler of its own or with none. It runs before main, where nothing could
// catch what it threw: an exception ends the child, as a failure.
bool run_child_side() noexcept {
  if (const char* how = std::getenv("KELVO_FAIL_ON_A_TASK"); how != nullptr) {
    alarm(120);
    if (std::strcmp(how, "handler") == 0) {
      integer::set_out_of_memory_handler([]() noexcept { std::_Exit(kHandlerStatus); });
    }
    fail_on_a_task();
  }
  const char* which = std::getenv("KELVO_START_CASE");
  if (which == nullptr) return false;
  alarm(120);
  const Case& c = kCases[std::strtoul(which, nullptr, 10)];
  integer::set_thread_count(c.threads);
  const unsigned before = threads_of_this_process();
  c.run();
  const integer::Counters n = integer::counters();
  int seen = 0;
  if (n.flint_requests > 0) seen |= kFlintAsked;
  if (n.paths > 0) seen |= kPathOpened;
  if (threads_of_this_process() > before) seen |= kThreadsStarted;
  std::_Exit(seen);
}

[[maybe_unused]] const bool child_ran = run_child_side();

// Starts this program again with `extra` in its environment; its exit
// status, or -1 when a signal ended it.
int run_child(const std::vector<std::string>& extra) {
  // A sanitizer would end the process at the impossible allocation, not
  // return null as malloc does.
  std::string asan = "ASAN_OPTIONS=allocator_may_return_null=1";
  std::string tsan = "TSAN_OPTIONS=allocator_may_return_null=1";
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "KELVO_", 6) == 0) continue;
    if (std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0) {
      asan += std::string(":") + (*e + 13);
    } else if (std::strncmp(*e, "TSAN_OPTIONS=", 13) == 0) {
      tsan += std::string(":") + (*e + 13);
    } else {
      env.emplace_back(*e);
    }
  }
  env.push_back(asan);
  env.push_back(tsan);
  env.insert(env.end(), extra.begin(), extra.end());
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  char* argv[] = {self.data(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) return -2;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ParallelStart, NothingLoadedNorStartedBelowEachThreshold) {
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    const int seen = run_child({"KELVO_START_CASE=" + std::to_string(i)});
    if (c.parallel) {
      EXPECT_EQ(seen, kFlintAsked | kPathOpened | kThreadsStarted) << c.name;
    } else {
      EXPECT_EQ(seen, 0) << c.name << ": FLINT asked for (1), a path opened (2), threads (4)";
    }
  }
}

// Low enough that small values take every parallel path.
constexpr integer::Thresholds kLow{
    /*multiply_limbs=*/12, /*divide_limbs=*/10, /*quotient_limbs=*/10,
    /*root_limbs=*/6,      /*text_limbs=*/16,   /*leaf_limbs=*/5};

// In a child of its own, which starts with one thread whatever the tests
// before it started: the count of threads after the operations tells
// whether any was started.
int threads_started_in_child(void (*operations)()) {
  const pid_t child = fork();
  if (child == 0) {
    const unsigned before = threads_of_this_process();
    operations();
    _exit(threads_of_this_process() == before ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

TEST(ParallelStart, NoThreadBelowTheThresholdsNorWithOneThread) {
  // Below every default threshold, with many threads allowed.
  EXPECT_EQ(threads_started_in_child([] {
              integer::set_thread_count(8);
              mpz_class a, b, r, q;
              mpz_ui_pow_ui(a.get_mpz_t(), 7, 40000);
              mpz_ui_pow_ui(b.get_mpz_t(), 3, 30000);
              integer::multiply(r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
              integer::tdiv_qr(q.get_mpz_t(), nullptr, r.get_mpz_t(), b.get_mpz_t());
              integer::sqrt(q.get_mpz_t(), r.get_mpz_t());
              const std::string t = integer::get_str(r.get_mpz_t(), 10, 0);
              integer::set_str(q.get_mpz_t(), t.c_str(), t.size(), 10);
            }),
            0);
  // Above them, with one thread.
  EXPECT_EQ(threads_started_in_child([] {
              integer::set_thread_count(1);
              integer::set_thresholds(kLow);
              mpz_class a, r;
              mpz_ui_pow_ui(a.get_mpz_t(), 7, 40000);
              integer::multiply(r.get_mpz_t(), a.get_mpz_t(), a.get_mpz_t());
              integer::sqrt(a.get_mpz_t(), r.get_mpz_t());
              const std::string t = integer::get_str(r.get_mpz_t(), 10, 0);
              integer::set_str(a.get_mpz_t(), t.c_str(), t.size(), 10);
            }),
            0);
}

TEST(ParallelStart, APoolOfThreadsStaysAfterAParallelPath) {
  // The check above sees threads: FLINT's pool outlives the operation.
  integer::set_thread_count(4);
  integer::set_thresholds(kLow);
  mpz_class a, r;
  mpz_ui_pow_ui(a.get_mpz_t(), 7, 40000);
  integer::multiply(r.get_mpz_t(), a.get_mpz_t(), a.get_mpz_t());
  EXPECT_GT(threads_of_this_process(), 1u);
  integer::set_thresholds(integer::default_thresholds());
  integer::set_thread_count(0);
}

TEST(ParallelStart, AFailedAllocationOnATaskReachesItsWaiter) {
  // Through the front end's handler (which delivers the output and ends
  // the run with status 101), or without one, std::bad_alloc thrown where
  // the task is waited for: never an abort, and never an exception loose on
  // a helper thread.
  EXPECT_EQ(run_child({"KELVO_FAIL_ON_A_TASK=handler"}), kHandlerStatus);
  EXPECT_EQ(run_child({"KELVO_FAIL_ON_A_TASK=plain"}), kThrownToTheWaiter);
}

// The warnings the kernel hands to its hook, in order.
std::vector<std::string> warnings_handed;
void record_warning(integer::Warning warning, const char* text) {
  switch (warning) {
  case integer::Warning::ThreadsIgnored:
    warnings_handed.push_back("threads ignored: \"" + std::string(text) + "\"");
    break;
  }
}

TEST(ParallelStart, ThreadCountComesFromTheEnvironmentOrTheAffinity) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  const auto cpus = static_cast<unsigned>(CPU_COUNT(&set));
  const char* saved = std::getenv("KELVO_THREADS");
  const std::string kept = saved == nullptr ? "" : saved;
  // A count is capped to the CPUs the process may use; anything but a
  // positive whole number is ignored, and reported once.
  const struct {
    const char* value;
    unsigned expected;
  } cases[] = {{"3", std::min(3u, cpus)},
               {"1", 1},
               {"12", std::min(12u, cpus)},
               {"007", std::min(7u, cpus)},
               {"99999", cpus},
               {"99999999999999999999999", cpus},
               {"", cpus},
               {"0", cpus},
               {"x3", cpus},
               {"3x", cpus},
               {"-2", cpus},
               {" 3", cpus},
               {"+3", cpus},
               {"1.5", cpus}};
  // The kernel writes nothing itself: the value goes to the hook.
  integer::set_warning_hook(record_warning);
  ::testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    setenv("KELVO_THREADS", c.value, 1);
    integer::set_thread_count(0);
    EXPECT_EQ(integer::thread_count(), c.expected) << "KELVO_THREADS=" << c.value;
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  integer::set_warning_hook(nullptr);
  EXPECT_EQ(warnings_handed, std::vector<std::string>{"threads ignored: \"\""})
      << "the first value ignored, once";
  unsetenv("KELVO_THREADS");
  integer::set_thread_count(0);
  EXPECT_EQ(integer::thread_count(), cpus);
  integer::set_thread_count(5);
  EXPECT_EQ(integer::thread_count(), 5u) << "the setter overrides the environment";
  if (saved != nullptr) setenv("KELVO_THREADS", kept.c_str(), 1);
  integer::set_thread_count(0);
}

}  // namespace
}  // namespace kelvo
