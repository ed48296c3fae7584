// s S l L : ; the commands whose next character names a register.
#ifndef KELVO_COMMANDS_REGISTER_COMMANDS_H_
#define KELVO_COMMANDS_REGISTER_COMMANDS_H_

#include "commands/command.h"

namespace kelvo::commands {

Outcome store(State&, char32_t name, bool negated);
Outcome push_register(State&, char32_t name, bool negated);
Outcome load(State&, char32_t name, bool negated);
Outcome pop_register(State&, char32_t name, bool negated);
Outcome store_element(State&, char32_t name, bool negated);
Outcome load_element(State&, char32_t name, bool negated);

/// The value of the top level of register `name`, or null when it has none.
inline const Value* register_value(const State& s, unsigned char name) {
  const Register& reg = s.registers[name];
  if (reg.levels.empty() || !reg.levels.back().value) return nullptr;
  return &*reg.levels.back().value;
}

/// What a conditional runs, looked up in register `name`: RunMacro with its
/// string, Continue when it holds a number; an invalid or empty register is
/// reported.
Outcome run_register(State&, char32_t name);

// Fast paths of `l` and `s` (any name up to 255 is valid): true when done,
// false when nothing changed and the command must report its error.
bool load_fast(State&, unsigned char name);
bool store_fast(State&, unsigned char name);

}  // namespace kelvo::commands

#endif  // KELVO_COMMANDS_REGISTER_COMMANDS_H_
