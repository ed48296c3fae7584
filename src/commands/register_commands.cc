#include "commands/register_commands.h"

#include <optional>
#include <utility>

namespace kelvo::commands {

namespace {

// Tested on the full code point: narrowed first, U+0173 (371) would become 115 and pass for
// register `s`.
bool valid_name(char32_t name) { return name < kRegisterCount; }

Outcome invalid_register(State& s, char32_t name) {
  return fail(s, Diagnostic{ErrorKind::InvalidRegister, name, std::to_string(kRegisterCount - 1)});
}

bool valid_index(const Value& i) {
  return i.is_number() && !i.number().is_negative() && i.number().is_whole();
}

// A value taken off the stack (and off the account) becomes the top level's.
void set_top_level(State& s, Register& reg, Value&& v) {
  std::int64_t change = s.counting() ? static_cast<std::int64_t>(held_bytes(v)) : 0;
  if (reg.levels.empty()) {
    change += State::kLevelBytes;
    reg.levels.push_back(RegisterLevel{std::move(v), {}});
  } else {
    // Replacing the top level takes its array with it.
    RegisterLevel& top = reg.levels.back();
    if (s.counting()) {
      if (top.value) change -= static_cast<std::int64_t>(held_bytes(*top.value));
      change -= static_cast<std::int64_t>(top.array.held_bytes());
    }
    top.value = std::move(v);
    top.array.clear();
  }
  s.account(change);
}

// A new level for a value taken off the stack (and off the account), or
// for none.
void push_level(State& s, Register& reg, OptionalValue v) {
  if (s.counting()) {
    s.account(State::kLevelBytes + (v ? static_cast<std::int64_t>(held_bytes(*v)) : 0));
  }
  reg.levels.push_back(RegisterLevel{std::move(v), {}});
}

}  // namespace

bool store_fast(State& s, unsigned char name) {
  if (s.depth() == 0) return false;
  // Moved straight from its place on the stack: no value in between.
  Value& top = s.stack.back();
  // The value moves from the stack's slot to the register's, where its
  // storage counts alike: the account loses the slot's bytes.
  const auto moved = s.counting() ? static_cast<std::int64_t>(held_bytes(top)) : 0;
  set_top_level(s, s.registers[name], std::move(top));
  s.stack.pop_back();
  s.account(-moved + static_cast<std::int64_t>(sizeof(Value)));
  return true;
}

bool load_fast(State& s, unsigned char name) {
  const Value* v = register_value(s, name);
  if (v == nullptr) return false;
  // `v` points into a register, not into the stack, so growth of the stack cannot leave it
  // dangling.
  s.push(*v);
  return true;
}

Outcome store(State& s, char32_t name, bool) {
  if (s.depth() == 0) return fail(s, ErrorKind::StackEmpty);
  Value v = s.take_top();
  if (!valid_name(name)) return invalid_register(s, name);
  set_top_level(s, s.registers[name], std::move(v));
  return {};
}

Outcome push_register(State& s, char32_t name, bool) {
  if (s.depth() == 0) return fail(s, ErrorKind::StackEmpty);
  Value v = s.take_top();
  if (!valid_name(name)) return invalid_register(s, name);
  push_level(s, s.registers[name], std::move(v));
  return {};
}

Outcome load(State& s, char32_t name, bool) {
  if (!valid_name(name)) return invalid_register(s, name);
  if (!load_fast(s, static_cast<unsigned char>(name))) {
    return fail(s, Diagnostic{ErrorKind::EmptyRegister, name, {}});
  }
  return {};
}

Outcome pop_register(State& s, char32_t name, bool) {
  if (!valid_name(name)) return invalid_register(s, name);
  Register& reg = s.registers[name];
  const Diagnostic empty{ErrorKind::EmptyStackRegister, name, {}};
  if (reg.levels.empty()) return fail(s, empty);
  OptionalValue v = std::move(reg.levels.back().value);
  // A level without a value is removed all the same, array and all.
  if (s.counting()) {
    s.account(-State::kLevelBytes -
              static_cast<std::int64_t>(reg.levels.back().array.held_bytes()) -
              (v ? static_cast<std::int64_t>(held_bytes(*v)) : 0));
  }
  reg.levels.pop_back();
  if (!v) return fail(s, empty);
  s.push(std::move(*v));
  return {};
}

// A bad index or name drops both operands all the same.
Outcome store_element(State& s, char32_t name, bool) {
  if (s.depth() < 2) return fail(s, ErrorKind::StackEmpty);
  const Value index = s.take_top();
  Value v = s.take_top();
  if (!valid_index(index)) return fail(s, ErrorKind::BadIndex);
  if (!valid_name(name)) return invalid_register(s, name);
  Register& reg = s.registers[name];
  if (reg.levels.empty()) push_level(s, reg, OptionalValue());
  RegisterArray& array = reg.levels.back().array;
  const std::uint64_t before = array.held_bytes();
  array.store(index.number(), std::move(v));
  s.account(static_cast<std::int64_t>(array.held_bytes()) - static_cast<std::int64_t>(before));
  return {};
}

Outcome load_element(State& s, char32_t name, bool) {
  if (s.depth() == 0) return fail(s, ErrorKind::StackEmpty);
  const Value index = s.take_top();
  if (!valid_index(index)) return fail(s, ErrorKind::BadIndex);
  if (!valid_name(name)) return invalid_register(s, name);
  const Register& reg = s.registers[name];
  const Value* element =
      reg.levels.empty() ? nullptr : reg.levels.back().array.find(index.number());
  if (element != nullptr) {
    s.push(*element);
  } else {
    // An element never stored is no error, nor is a register without levels, and no level is made
    // for it.
    s.push(Number());
  }
  return {};
}

Outcome run_register(State& s, char32_t name) {
  if (!valid_name(name)) return invalid_register(s, name);
  const Value* v = register_value(s, static_cast<unsigned char>(name));
  if (v == nullptr) return fail(s, Diagnostic{ErrorKind::EmptyRegister, name, {}});
  // A number in a register is neither run nor pushed.
  if (v->is_number()) return {};
  return Outcome::run_macro(v->shared_text());
}

}  // namespace kelvo::commands
