// A calculator's own limits, as the size checks of the operations it runs
// see them: the bytes its values may hold and the steps it may still take.
// The interpreter of a limited run puts one in place on its thread for the
// run; a check that finds a result too large for what is left, or an
// operation costlier than the steps left, refuses it before it is made and
// raises the run's stop word, so that the run stops before its next command.
#ifndef KELVO_INTEGER_RUN_ROOM_H_
#define KELVO_INTEGER_RUN_ROOM_H_

#include <atomic>
#include <cstdint>

namespace kelvo::integer {

class RunRoom {
 public:
  /// What a check found.
  enum Verdict : std::uint8_t { Fits, OverMemory, OverSteps };

  /// What the run's values hold now, in bytes.
  using Held = std::uint64_t (*)(const void* owner);

  /// `memory_limit` bytes (0: none) against what `held(owner)` says; the
  /// steps left in `steps_left` (null: none). A refusal stores
  /// `memory_code` or `steps_code` in `stop`.
  RunRoom(std::uint64_t memory_limit, Held held, const void* owner, std::uint64_t* steps_left,
          std::atomic<int>& stop, int memory_code, int steps_code)
      : memory_limit_(memory_limit),
        held_(held),
        owner_(owner),
        steps_left_(steps_left),
        stop_(stop),
        memory_code_(memory_code),
        steps_code_(steps_code) {}
  RunRoom(const RunRoom&) = delete;
  RunRoom& operator=(const RunRoom&) = delete;

  /// The room of this thread's limited run, or null.
  static RunRoom* current() { return current_; }

  /// Whether `bytes` more fit under the memory limit.
  Verdict admit_bytes(std::uint64_t bytes);
  /// Takes `steps` from those left, when that many are left.
  Verdict charge_steps(std::uint64_t steps);

  /// Puts `room` in place on this thread for as long as it lives.
  class Scope {
   public:
    explicit Scope(RunRoom& room) : previous_(current_) { current_ = &room; }
    ~Scope() { current_ = previous_; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    RunRoom* previous_;
  };

 private:
  static thread_local RunRoom* current_;

  std::uint64_t memory_limit_;
  Held held_;
  const void* owner_;
  std::uint64_t* steps_left_;
  std::atomic<int>& stop_;
  int memory_code_;
  int steps_code_;
};

}  // namespace kelvo::integer

#endif  // KELVO_INTEGER_RUN_ROOM_H_
