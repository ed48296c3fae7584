// Helper threads for the halves of a divide-and-conquer operation. The
// threads are started when first needed and kept for the rest of the
// process, waiting for work; a task offered when no helper is free is run
// by the thread that waits for it, so a task always runs exactly once, and
// an operation never waits for a thread that does not exist.
//
// One thread (the program's) opens the pool for an operation; the tasks
// may offer tasks of their own. An exception thrown by a task is carried to
// the thread that waits for it and thrown there.
#ifndef KELVO_INTEGER_TASK_POOL_H_
#define KELVO_INTEGER_TASK_POOL_H_

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <utility>

namespace kelvo::integer {

/// Lets up to `helpers` threads run tasks beside the caller's from now on
/// (0: every task is run by its waiter), and has each helper call
/// `prepare` (when not null) before each task it takes. Caller's thread
/// only, while no task is offered.
void open_pool(unsigned helpers, void (*prepare)());

/// One unit of work. It refers to its function, which must outlive it; the
/// one that offers it must wait() for it before either goes.
class Task {
 public:
  template <class F>
  explicit Task(F& f)
      : run_([](void* g) { (*static_cast<F*>(g))(); }),
        function_(const_cast<void*>(static_cast<const void*>(&f))) {}
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() = default;

 private:
  friend class Pool;
  enum class State : std::uint8_t { kIdle, kQueued, kTaken, kDone };
  void (*run_)(void*);
  void* function_;
  State state_ = State::kIdle;  // under the pool's lock
  std::exception_ptr error_;    // written before kDone, read after it
};

/// Hands `task` to a helper when one is free or may be started; otherwise
/// the task stays with its waiter.
void offer(Task& task);

/// Returns once `task` has run: here and now when no helper has taken it,
/// else when its helper is done. Throws what the task threw.
void wait(Task& task);

/// Runs `task` here and now when no helper has taken it (true), else
/// leaves it to its helper (false); wait() for it either way.
bool run_if_untaken(Task& task);

/// f and g, at once when a helper is free (g on it).
template <class F, class G>
void both(F&& f, G&& g) {
  Task task(g);
  offer(task);
  try {
    std::forward<F>(f)();
  } catch (...) {
    // g still refers to the caller's frame: it must be done before the
    // frame goes.
    try {
      wait(task);
    } catch (...) {  // the first failure is the one reported
    }
    throw;
  }
  wait(task);
}

/// Tasks offered one by one and waited for together. Its end waits for
/// those not yet waited for, so that what they refer to may go after it
/// (declare it after their functions).
class Group {
 public:
  Group() = default;
  ~Group();
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;

  /// Offers f (which must outlive the group) as a task of the group.
  template <class F>
  void offer(F& f) {
    integer::offer(tasks_.emplace_back(f));
  }
  /// Runs here every task offered that no helper has taken, then waits for
  /// the others; throws what the first that failed threw.
  void wait();

 private:
  std::deque<Task> tasks_;  // a deque never moves its elements: offered tasks stay put
};

/// Threads started for the pool, and tasks run by them, since the process
/// started: a test tells by them whether an operation used the pool.
std::uint64_t threads_started();
std::uint64_t tasks_taken();

}  // namespace kelvo::integer

#endif  // KELVO_INTEGER_TASK_POOL_H_
