// The state that commands act on: the stack, the registers, the parameters,
// and the channels a command may write to or read from. The commands take
// this and nothing else; how characters become commands is the engine's.
#ifndef KELVO_STATE_STATE_H_
#define KELVO_STATE_STATE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "io/diagnostics.h"
#include "io/line_reader.h"
#include "io/output_writer.h"
#include "state/registers.h"
#include "state/value.h"

namespace kelvo {

/// One register for each character code that fits a byte.
inline constexpr std::size_t kRegisterCount = 256;

class State {
 public:
  State(std::string program_name, OutputWriter& output)
      : out(output), reporter(std::move(program_name), output) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // The stack grows and shrinks through these, which keep the memory
  // account (held_bytes) of what its values hold beyond their slots (the
  // slots are counted from its size); a command that changes a value in
  // place tells the account what it changed by (account).
  void push(Value&& v) {
    if (counting_) held_ += storage_of(v);
    stack.push_back(std::move(v));
  }
  void push(const Value& v) {
    if (counting_) held_ += storage_of(v);
    stack.push_back(v);
  }
  std::size_t depth() const { return stack.size(); }
  /// The value `distance` places below the top (0 is the top), or nullptr.
  const Value* peek(std::size_t distance) const {
    return distance < stack.size() ? &stack[stack.size() - 1 - distance] : nullptr;
  }
  /// Removes and returns the top; the stack must not be empty.
  Value take_top() {
    Value v = std::move(stack.back());
    stack.pop_back();
    if (counting_) held_ -= storage_of(v);
    return v;
  }
  /// Removes the top; the stack must not be empty.
  void pop() {
    if (counting_) held_ -= storage_of(stack.back());
    stack.pop_back();
  }
  void clear_stack() {
    if (counting_) {
      for (const Value& v : stack) held_ -= storage_of(v);
    }
    stack.clear();
  }

  /// The bytes the stack, the registers and their arrays hold, as counted
  /// by held_bytes(const Value&) for each value and kLevelBytes for each
  /// register level; the interpreter adds the macros it runs. An estimate
  /// kept as the state changes, for a memory limit to be checked against
  /// at once (see recount_held).
  std::uint64_t held_bytes() const {
    const std::int64_t held = held_ + static_cast<std::int64_t>(stack.size() * sizeof(Value));
    return held < 0 ? 0 : static_cast<std::uint64_t>(held);
  }
  /// What a value changed in place or a register level adds to the
  /// account (or takes off, when negative). Callers that must measure
  /// first do so only while counting().
  void account(std::int64_t bytes) {
    if (counting_) held_ += bytes;
  }
  /// The account is kept only while a run has a limit to check it against:
  /// counting from here on starts with a count afresh from the values.
  void count_held(bool on);
  bool counting() const { return counting_; }
  static constexpr std::int64_t kLevelBytes = sizeof(RegisterLevel);

  /// Numbers typed are read as written in base ten (their digits are then
  /// formed once, when a text is scanned): the one test of that.
  bool input_base_is_ten() const { return input_base == 10; }

  OutputWriter& out;
  Reporter reporter;
  std::vector<Value> stack;
  std::array<Register, kRegisterCount> registers;
  std::uint32_t scale = 0;
  std::uint32_t input_base = 10;
  std::uint32_t output_base = 10;
  /// Where `?` reads its line; null means no input (the line is empty).
  LineReader* line_reader = nullptr;

 private:
  static std::int64_t storage_of(const Value& v) {
    return static_cast<std::int64_t>(held_storage_of(v));
  }
  std::int64_t held_ = 0;
  bool counting_ = false;
};

}  // namespace kelvo

#endif  // KELVO_STATE_STATE_H_
