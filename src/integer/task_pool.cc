#include "integer/task_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace kelvo::integer {

namespace {
std::atomic<std::uint64_t> started{0};
std::atomic<std::uint64_t> taken{0};
}  // namespace

// One for the process, never destroyed: its helpers wait on it until the
// process ends, and a destructor run at exit would pull it from under them.
class Pool {
 public:
  void open(unsigned helpers, void (*prepare)()) {
    const std::lock_guard<std::mutex> hold(lock_);
    limit_ = helpers;
    prepare_ = prepare;
  }

  void offer(Task& task) {
    std::unique_lock<std::mutex> hold(lock_);
    // No room beside the tasks running and queued: the waiter runs it.
    if (busy_ + queue_.size() >= limit_) return;
    // Every idle helper is spoken for: one more (unless those started are
    // on their way), or the waiter runs it.
    if (queue_.size() >= idle_ && threads_ < limit_ && !start_helper()) return;
    task.state_ = Task::State::kQueued;
    queue_.push_back(&task);
    hold.unlock();
    wake_.notify_one();
  }

  // Runs `task` here when no helper has taken it; false when one has.
  bool run_if_untaken(Task& task) {
    std::unique_lock<std::mutex> hold(lock_);
    if (task.state_ == Task::State::kTaken || task.state_ == Task::State::kDone) return false;
    if (task.state_ == Task::State::kQueued) {
      queue_.erase(std::find(queue_.begin(), queue_.end(), &task));
    }
    task.state_ = Task::State::kTaken;
    hold.unlock();
    // Here: its exception goes straight up, the task done either way.
    struct Done {
      Pool& pool;
      Task& task;
      ~Done() {
        const std::lock_guard<std::mutex> again(pool.lock_);
        task.state_ = Task::State::kDone;
      }
    } done{*this, task};
    task.run_(task.function_);
    return true;
  }

  void wait(Task& task) {
    if (run_if_untaken(task)) return;
    std::unique_lock<std::mutex> hold(lock_);
    done_.wait(hold, [&task] { return task.state_ == Task::State::kDone; });
    if (task.error_) std::rethrow_exception(task.error_);
  }

 private:
  bool start_helper() {
    try {
      std::thread([this] { serve(); }).detach();
    } catch (const std::system_error&) {
      return false;  // no thread to be had: the waiter runs the task
    }
    ++threads_;
    started.fetch_add(1, std::memory_order_relaxed);
    return true;
  }

  void serve() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      ++idle_;
      wake_.wait(hold, [this] { return !queue_.empty() && busy_ < limit_; });
      --idle_;
      Task* task = queue_.front();
      queue_.pop_front();
      task->state_ = Task::State::kTaken;
      ++busy_;
      void (*const prepare)() = prepare_;
      hold.unlock();
      taken.fetch_add(1, std::memory_order_relaxed);
      try {
        if (prepare != nullptr) prepare();
        task->run_(task->function_);
      } catch (...) {
        task->error_ = std::current_exception();
      }
      hold.lock();
      --busy_;
      task->state_ = Task::State::kDone;
      done_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;  // a task queued
  std::condition_variable done_;  // a helper's task done
  std::deque<Task*> queue_;
  unsigned limit_ = 0;    // helpers that may run tasks at once
  unsigned threads_ = 0;  // helpers started
  unsigned idle_ = 0;     // helpers waiting for a task
  unsigned busy_ = 0;     // helpers running one
  void (*prepare_)() = nullptr;
};

namespace {
Pool& pool() {
  static Pool* const p = new Pool;
  return *p;
}
}  // namespace

void open_pool(unsigned helpers, void (*prepare)()) { pool().open(helpers, prepare); }
void offer(Task& task) { pool().offer(task); }
bool run_if_untaken(Task& task) { return pool().run_if_untaken(task); }
void wait(Task& task) { pool().wait(task); }
Group::~Group() {
  for (Task& t : tasks_) {
    try {
      integer::wait(t);
    } catch (...) {  // already thrown by wait(), or the group is ending by one
    }
  }
}

void Group::wait() {
  std::exception_ptr first;
  // Those no helper has taken first, here, rather than idle while a helper
  // finishes one taken earlier.
  for (Task& t : tasks_) {
    try {
      integer::run_if_untaken(t);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  for (Task& t : tasks_) {
    try {
      integer::wait(t);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

std::uint64_t threads_started() { return started.load(std::memory_order_relaxed); }
std::uint64_t tasks_taken() { return taken.load(std::memory_order_relaxed); }

}  // namespace kelvo::integer
