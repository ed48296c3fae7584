// The library inside host programs that set limits: each case runs in a
// process of its own (this program started again with KELVO_HOST_CASE),
// which sets its limit and ends with what it saw: 0 when every check held,
// else the number of the first that failed. Memory that runs out is an
// error the call returns, never an abort nor an exception; a process that
// can start no thread still gets every result, with the same bytes; and
// what the library changes in the process is only what the host let it.
#include <dlfcn.h>
#include <gmp.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "integer/parallel.h"
#include "integer/small_blocks.h"
#include "kelvo/kelvo.h"

extern char** environ;

// Every call of mallopt the process makes, here or in the library: the
// host's symbol comes first.
namespace {
std::atomic<int> mallopt_calls{0};
}  // namespace
extern "C" int mallopt(int param, int value) {
  mallopt_calls.fetch_add(1);
  using Real = int (*)(int, int);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "mallopt"));
  return real != nullptr ? real(param, value) : 0;
}

namespace kelvo {
namespace {

constexpr bool kUnderAsan = integer::kUnderAddressSanitizer;

// A check of the child's: the first that fails ends it with its number.
#define CHECK_OR_EXIT(number, condition)                 \
  do {                                                   \
    if (!(condition)) {                                  \
      std::fprintf(stdout, "check %d failed\n", number); \
      std::fflush(stdout);                               \
      std::_Exit(number);                                \
    }                                                    \
  } while (false)

void limit_address_space(rlim_t kib) {
  const rlimit limit{kib * 1024, kib * 1024};
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(90);
}

// What a calculator that ran out of memory must still do: take text and
// give the bytes of a fresh one.
bool goes_on(Embedded& calc) {
  calc.take_output();
  const FeedResult r = calc.feed("c 2 3+p 7 2^p [x]p\n");
  return r.end == FeedEnd::Done && r.errors == 0 && calc.take_output() == "5\n49\nx\n" &&
         calc.depth() == 3;
}

// The diagnostics given to the error handler.
struct Seen {
  std::vector<Error> errors;
  void watch(Embedded& calc) {
    calc.set_error_handler([this](const Error& e) { errors.push_back(e); });
  }
  bool out_of_memory_last() const {
    return !errors.empty() && errors.back().code == ErrorCode::OutOfMemory &&
           errors.back().text == "out of memory";
  }
};

// GMP ran out (values of 6 MB copied until the limit): before, GMP printed
// and aborted the host.
[[noreturn]] void gmp_runs_out() {
  limit_address_space(600000);
  Embedded calc;
  Seen seen;
  seen.watch(calc);
  const FeedResult r = calc.feed("2 50000000^ [d1+ lax]salax");
  CHECK_OR_EXIT(1, r.end == FeedEnd::Stopped);
  CHECK_OR_EXIT(2, r.stop == ErrorCode::OutOfMemory);
  CHECK_OR_EXIT(3, r.errors >= 1 && seen.out_of_memory_last());
  CHECK_OR_EXIT(4, calc.depth() > 2);  // the stack as the run left it
  CHECK_OR_EXIT(5, goes_on(calc));
  // The diagnostic's line, in a calculator without a handler.
  calc.set_error_handler(nullptr);
  calc.take_output();
  const FeedResult again = calc.feed("c 2 50000000^ [d1+ lax]salax");
  CHECK_OR_EXIT(6, again.stop == ErrorCode::OutOfMemory);
  const std::string shown = calc.take_output();
  std::fprintf(stdout, "[%s]\n", shown.c_str());
  CHECK_OR_EXIT(7, shown == "kelvo: out of memory\n");
  std::_Exit(0);
}

// C++'s allocations ran out (a stack of millions of small values): before,
// std::bad_alloc left feed().
[[noreturn]] void the_stack_runs_out() {
  limit_address_space(500000);
  Embedded calc;
  Seen seen;
  seen.watch(calc);
  FeedResult r;
  try {
    r = calc.feed("1[dlax]salax");
  } catch (...) {
    CHECK_OR_EXIT(10, false);
  }
  CHECK_OR_EXIT(11, r.end == FeedEnd::Stopped && r.stop == ErrorCode::OutOfMemory);
  CHECK_OR_EXIT(12, seen.out_of_memory_last());
  CHECK_OR_EXIT(13, goes_on(calc));
  std::_Exit(0);
}

// The host's own GMP functions, which fail the allocation they are told to.
std::atomic<long> allocations_left{-1};
std::atomic<long> host_allocations{0};
void* host_allocate(std::size_t n) {
  host_allocations.fetch_add(1);
  if (allocations_left.load() == 0) return nullptr;
  if (allocations_left.load() > 0) allocations_left.fetch_sub(1);
  return std::malloc(n);
}
void* host_reallocate(void* p, std::size_t, std::size_t n) {
  host_allocations.fetch_add(1);
  if (allocations_left.load() == 0) return nullptr;
  if (allocations_left.load() > 0) allocations_left.fetch_sub(1);
  return std::realloc(p, n);
}
void host_free(void* p, std::size_t) { std::free(p); }

// Every allocation of a run of products, quotients, roots, powers and
// conversions fails in turn, through the host's functions that kelvo's
// chain to: each run stops with OutOfMemory or ends, the calculator goes on
// with the right bytes, and (under the address sanitizer) nothing is freed
// twice or used after its free.
[[noreturn]] void each_allocation_fails_in_turn() {
  mp_set_memory_functions(host_allocate, host_reallocate, host_free);
  Embedded calc;
  const std::string program = "20k 3 999^ d 7 333^ * d 13/ + v 2 77^ 3^ + 1 3/ * 10 200^ % p c";
  calc.feed(program);
  const std::string expected = calc.take_output();
  CHECK_OR_EXIT(20, !expected.empty());
  const long before = host_allocations.load();
  calc.feed(program);
  const long each_run = host_allocations.load() - before;
  CHECK_OR_EXIT(21, each_run > 10);
  int stopped = 0;
  for (long n = 0; n <= each_run; ++n) {
    calc.take_output();
    allocations_left.store(n);
    const FeedResult r = calc.feed(program);
    allocations_left.store(-1);
    CHECK_OR_EXIT(22, r.end == FeedEnd::Done || r.stop == ErrorCode::OutOfMemory);
    stopped += r.end == FeedEnd::Stopped;
    calc.feed("c");
    calc.take_output();
    calc.feed(program);
    CHECK_OR_EXIT(23, calc.take_output() == expected);
  }
  CHECK_OR_EXIT(24, stopped > 0);
  std::_Exit(0);
}

// The GMP and FLINT functions a host installed before its calculators.
struct Functions {
  void* (*a)(std::size_t) = nullptr;
  void* (*r)(void*, std::size_t, std::size_t) = nullptr;
  void (*f)(void*, std::size_t) = nullptr;
  void* (*fa)(std::size_t) = nullptr;
  void* (*fz)(std::size_t, std::size_t) = nullptr;
  void* (*fr)(void*, std::size_t) = nullptr;
  void (*ff)(void*) = nullptr;
  bool operator==(const Functions& o) const {
    return a == o.a && r == o.r && f == o.f && fa == o.fa && fz == o.fz && fr == o.fr && ff == o.ff;
  }
};

std::atomic<long> host_flint_allocations{0};
void* host_flint_allocate(std::size_t n) {
  host_flint_allocations.fetch_add(1);
  return std::malloc(n);
}
void* host_flint_zeroed(std::size_t c, std::size_t n) {
  host_flint_allocations.fetch_add(1);
  return std::calloc(c, n);
}
void* host_flint_reallocate(void* p, std::size_t n) {
  host_flint_allocations.fetch_add(1);
  return std::realloc(p, n);
}
void host_flint_free(void* p) { std::free(p); }

using FlintGet = void (*)(void* (**)(std::size_t), void* (**)(std::size_t, std::size_t),
                          void* (**)(void*, std::size_t), void (**)(void*));
using FlintSet = void (*)(void* (*)(std::size_t), void* (*)(std::size_t, std::size_t),
                          void* (*)(void*, std::size_t), void (*)(void*));

Functions installed_functions(FlintGet flint_get) {
  Functions now;
  mp_get_memory_functions(&now.a, &now.r, &now.f);
  flint_get(&now.fa, &now.fz, &now.fr, &now.ff);
  return now;
}

// A host that uses GMP and FLINT itself, with functions of its own, and
// turns kelvo's off, or leaves them on. With a bad KELVO_THREADS in its
// environment (see the parent's side): nothing on standard error.
[[noreturn]] void what_the_host_installed(bool kelvo_functions) {
  void* flint = dlopen(KELVO_FLINT_SONAME, RTLD_NOW | RTLD_GLOBAL);
  CHECK_OR_EXIT(30, flint != nullptr);
  const auto flint_get = reinterpret_cast<FlintGet>(dlsym(flint, "__flint_get_memory_functions"));
  const auto flint_set = reinterpret_cast<FlintSet>(dlsym(flint, "__flint_set_memory_functions"));
  CHECK_OR_EXIT(31, flint_get != nullptr && flint_set != nullptr);
  mp_set_memory_functions(host_allocate, host_reallocate, host_free);
  flint_set(host_flint_allocate, host_flint_zeroed, host_flint_reallocate, host_flint_free);
  const Functions host = installed_functions(flint_get);
  if (!kelvo_functions) set_memory_functions(false);
  Embedded calc;
  const Functions made = installed_functions(flint_get);
  CHECK_OR_EXIT(32, (made == host) == !kelvo_functions);
  // Two factors of 4 million bits: FLINT's threaded product.
  const long gmp_before = host_allocations.load();
  const long flint_before = host_flint_allocations.load();
  const char* program = "3 2600000^ 5 1800000^ * 1000000007%p";
  const FeedResult r = calc.feed(program);
  CHECK_OR_EXIT(33, r.end == FeedEnd::Done && r.errors == 0);
  CHECK_OR_EXIT(34, integer::counters().paths >= 1);
  // GMP's as the calculator left them; FLINT's, loaded now, the host's
  // unless it let kelvo wrap them.
  Functions now = installed_functions(flint_get);
  CHECK_OR_EXIT(35, now.a == made.a && now.r == made.r && now.f == made.f);
  CHECK_OR_EXIT(36, (now.fa == host.fa && now.fz == host.fz && now.fr == host.fr &&
                     now.ff == host.ff) == !kelvo_functions);
  CHECK_OR_EXIT(29, mallopt_calls.load() == 0);
  // Kelvo's functions allocate through the host's.
  CHECK_OR_EXIT(37, host_allocations.load() > gmp_before);
  CHECK_OR_EXIT(38, host_flint_allocations.load() > flint_before);
  const std::string out = calc.take_output();
  set_thread_count(1);
  calc.feed(program);
  CHECK_OR_EXIT(39, calc.take_output() == out);
  std::_Exit(0);
}

// No thread can be started (an ordinary user with a limit of 2 processes):
// before, FLINT's pool waited for ever for its threads. The same bytes as
// with one thread.
[[noreturn]] void no_thread_starts() {
  if (setgid(65534) != 0 || setuid(65534) != 0) std::_Exit(91);
  const rlimit two{2, 2};
  if (setrlimit(RLIMIT_NPROC, &two) != 0) std::_Exit(92);
  alarm(300);
  const char* program = "3 4037950^ 1000000007%p";
  set_thread_count(1);
  Embedded alone;
  alone.feed(program);
  const std::string expected = alone.take_output();
  CHECK_OR_EXIT(40, expected.size() > 1);
  set_thread_count(8);
  Embedded calc;
  const FeedResult r = calc.feed(program);
  CHECK_OR_EXIT(41, r.end == FeedEnd::Done && calc.take_output() == expected);
  // The limit did bite: no path could open.
  CHECK_OR_EXIT(42, integer::counters().paths == 0 && integer::counters().threads_started == 0);
  std::_Exit(0);
}

struct Case {
  const char* name;
  void (*run)();
};

void host_functions_kept() { what_the_host_installed(false); }
void host_functions_chained() { what_the_host_installed(true); }

constexpr Case kCases[] = {
    {"gmp runs out", gmp_runs_out},
    {"the stack runs out", the_stack_runs_out},
    {"each allocation fails", each_allocation_fails_in_turn},
    {"host functions kept", host_functions_kept},
    {"host functions chained", host_functions_chained},
    {"no thread starts", no_thread_starts},
};

// In the child, before main: the case its environment names, which ends
// the process. Nothing here may throw, before main.
bool run_child_side() noexcept {
  const char* which = std::getenv("KELVO_HOST_CASE");
  if (which == nullptr) return false;
  for (const Case& c : kCases) {
    if (std::strcmp(c.name, which) == 0) {
      c.run();
      std::_Exit(98);
    }
  }
  std::_Exit(99);
}

[[maybe_unused]] const bool child_ran = run_child_side();

struct Child {
  int status = -1;  // the exit status, or -1 when a signal ended it
  std::string out;
  std::string err;
};

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// Runs this program again for the case `name`, with `extra` in its
// environment.
Child run_case(const std::string& name, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "KELVO_", 6) != 0) env.emplace_back(*e);
  }
  env.push_back("KELVO_HOST_CASE=" + name);
  env.insert(env.end(), extra.begin(), extra.end());
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  std::string self = "/proc/self/exe";
  char* argv[] = {self.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  Child child;
  if (spawned == 0) {
    child.out = read_all(out[0]);  // the case writes little: one pipe at a time is enough
    child.err = read_all(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    child.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  close(out[0]);
  close(err[0]);
  return child;
}

TEST(HostLimits, MemoryThatRunsOutIsAnErrorOfTheCall) {
  if (kUnderAsan) GTEST_SKIP() << "the address sanitizer reserves more than any limit leaves";
  for (const char* name : {"gmp runs out", "the stack runs out"}) {
    const Child c = run_case(name);
    EXPECT_EQ(c.status, 0) << name << ": " << c.out << c.err;
    EXPECT_EQ(c.err, "") << name;
  }
}

TEST(HostLimits, EveryAllocationThatFailsLeavesACalculatorThatGoesOn) {
  const Child c = run_case("each allocation fails");
  EXPECT_EQ(c.status, 0) << c.out << c.err;
}

TEST(HostLimits, WhatIsProcessWideIsOnlyWhatTheHostAllowed) {
  for (const char* name : {"host functions kept", "host functions chained"}) {
    const Child c = run_case(name, {"KELVO_THREADS=\x1b[31m\xff"});
    EXPECT_EQ(c.status, 0) << name << ": " << c.out << c.err;
    EXPECT_EQ(c.err, "") << name << ": the library writes nothing of its own";
  }
}

TEST(HostLimits, WithNoThreadToBeHadTheCallersThreadGivesTheSameBytes) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the case as another user";
  const Child c = run_case("no thread starts");
  EXPECT_EQ(c.status, 0) << c.out << c.err;
}

}  // namespace
}  // namespace kelvo
