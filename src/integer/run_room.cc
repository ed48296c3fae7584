/*
 * Answers a request before its work is done; only a refusal writes the stop word.
 */
#include "integer/run_room.h"

namespace kelvo::integer {

thread_local RunRoom* RunRoom::current_ = nullptr;

RunRoom::Verdict RunRoom::admit_bytes(std::uint64_t bytes) {
  if (memory_limit_ == 0) return Fits;
  const std::uint64_t held = held_(owner_);
  // Testing held first keeps the unsigned subtraction from wrapping: limit 100, held 120 refuses
  // even 0 bytes.
  if (held <= memory_limit_ && bytes <= memory_limit_ - held) return Fits;
  stop_.store(memory_code_, std::memory_order_relaxed);
  return OverMemory;
}

RunRoom::Verdict RunRoom::charge_steps(std::uint64_t steps) {
  if (steps_left_ == nullptr) return Fits;
  if (steps <= *steps_left_) {
    *steps_left_ -= steps;
    return Fits;
  }
  stop_.store(steps_code_, std::memory_order_relaxed);
  return OverSteps;
}

}  // namespace kelvo::integer
