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
  // account (held_bytes); a command that changes a value in place tells
  // the account what it changed by (account).
  void push(Value&& v) {
    held_ += bytes_of(v);
    stack.push_back(std::move(v));
  }
  void push(const Value& v) {
    held_ += bytes_of(v);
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
    held_ -= bytes_of(v);
    return v;
  }
  /// Removes the top; the stack must not be empty.
  void pop() {
    held_ -= bytes_of(stack.back());
    stack.pop_back();
  }
  void clear_stack() {
    for (const Value& v : stack) held_ -= bytes_of(v);
    stack.clear();
  }

  /// The bytes the stack, the registers and their arrays hold, as counted
  /// by held_bytes(const Value&) for each value and kLevelBytes for each
  /// register level; the interpreter adds the macros it runs. An estimate
  /// kept as the state changes, for a memory limit to be checked against
  /// at once.
  std::uint64_t held_bytes() const { return held_ < 0 ? 0 : static_cast<std::uint64_t>(held_); }
  /// What a value changed in place, a register level or a running macro
  /// adds to the account (or takes off, when negative).
  void account(std::int64_t bytes) { held_ += bytes; }
  /// The account's own word, for the size checks of a limited run.
  const std::int64_t& held_word() const { return held_; }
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
  static std::int64_t bytes_of(const Value& v) {
    return static_cast<std::int64_t>(kelvo::held_bytes(v));
  }
  std::int64_t held_ = 0;
};

}  // namespace kelvo

#endif  // KELVO_STATE_STATE_H_
