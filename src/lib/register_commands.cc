// s S l L : ; and the register lookup of the conditionals.
#include <string>
#include <utility>

#include "lib/char_quote.h"
#include "lib/commands.h"

namespace kelvo {

namespace {

constexpr std::string_view kStackEmpty = "stack empty";
constexpr std::string_view kBadIndex = "array index must be a nonnegative integer";

// Digits come out lowest first, so they are buffered and then appended backwards. A 32-bit value
// has at most 11 octal digits, which fits the buffer, and the do loop makes zero give "0" rather
// than nothing.
void append_octal(std::string& s, std::uint32_t v) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + (v & 7));
    v >>= 3;
  } while (v != 0);
  while (n > 0) s += digits[--n];
}

// The name is shown as the character itself, never escaped: a line-feed name
// puts a line feed into the message.
Error invalid_register(char32_t name) {
  std::string s = "invalid register '";
  append_utf8(s, name);
  s += "' (";
  s += std::to_string(static_cast<std::uint32_t>(name));
  s += "); must be in range 0 - 255";
  return Error{std::move(s)};
}

// The caller's prefix tells a failed load from a failed pop. The code is shown in octal after a
// literal 0: for 'a', 97 gives the digits 1, 4, 1 and the text "(0141)".
Error empty_register(std::string_view prefix, char32_t name) {
  std::string s(prefix);
  s += " '";
  append_utf8(s, name);
  s += "' (0";
  append_octal(s, name);
  s += ") is empty";
  return Error{std::move(s)};
}

// Must hold before a name indexes the registers or is narrowed to unsigned char, where 300 would
// become 44.
bool valid_name(char32_t name) { return name <= 255; }

bool valid_index(const Value& i) {
  return i.is_number() && !i.number().is_negative() && i.number().is_whole();
}

// The stack must not be empty; callers check the depth first.
Value take_top(Calculator& calc) {
  Value v = std::move(calc.stack.back());
  calc.stack.pop_back();
  return v;
}

// Changes the top level in place, or creates the first one, so storing never deepens a register
// that already has levels.
void set_top_level(Register& reg, Value&& v) {
  if (reg.levels.empty()) {
    reg.levels.push_back(RegisterLevel{std::move(v), {}});
  } else {
    // Replacing the top level takes its array with it.
    RegisterLevel& top = reg.levels.back();
    top.value = std::move(v);
    top.array.clear();
  }
}

}  // namespace

namespace commands {

// Null both for a register without levels and for a top level that holds only an array. The
// pointer refers into the level itself, so use it before the register changes.
const Value* register_value(const Calculator& calc, unsigned char name) {
  const Register& reg = calc.registers[name];
  if (reg.levels.empty() || !reg.levels.back().value) return nullptr;
  return &*reg.levels.back().value;
}

// False means the stack was empty and nothing changed.
bool try_store(Calculator& calc, unsigned char name) {
  if (calc.depth() == 0) return false;
  // Moved straight from its place on the stack: no value in between.
  set_top_level(calc.registers[name], std::move(calc.stack.back()));
  calc.stack.pop_back();
  return true;
}

bool try_load(Calculator& calc, unsigned char name) {
  const Value* v = register_value(calc, name);
  if (v == nullptr) return false;
  calc.push(*v);
  return true;
}

// An empty stack is reported before a bad name, and a bad name still costs the value, which is
// already off the stack.
Result<Outcome> store(Calculator& calc, OutputWriter&, char32_t name) {
  if (calc.depth() == 0) return Error{std::string(kStackEmpty)};
  Value v = take_top(calc);
  if (!valid_name(name)) return invalid_register(name);
  set_top_level(calc.registers[name], std::move(v));
  return Outcome{};
}

// Unlike store, this always adds a level with an empty array; the levels beneath keep their values
// and arrays until it is popped.
Result<Outcome> push_register(Calculator& calc, OutputWriter&, char32_t name) {
  if (calc.depth() == 0) return Error{std::string(kStackEmpty)};
  Value v = take_top(calc);
  if (!valid_name(name)) return invalid_register(name);
  calc.registers[name].levels.push_back(RegisterLevel{std::move(v), {}});
  return Outcome{};
}

Result<Outcome> load(Calculator& calc, OutputWriter&, char32_t name) {
  if (!valid_name(name)) return invalid_register(name);
  // The value is copied, so the register keeps it.
  if (!try_load(calc, static_cast<unsigned char>(name))) return empty_register("register", name);
  return Outcome{};
}

Result<Outcome> pop_register(Calculator& calc, OutputWriter&, char32_t name) {
  if (!valid_name(name)) return invalid_register(name);
  Register& reg = calc.registers[name];
  if (reg.levels.empty()) return empty_register("stack register", name);
  // Moved out first, because pop_back destroys the level that holds it.
  std::optional<Value> v = std::move(reg.levels.back().value);
  // A level without a value is removed all the same, array and all.
  reg.levels.pop_back();
  if (!v) return empty_register("stack register", name);
  calc.push(std::move(*v));
  return Outcome{};
}

// The index is on top with the value beneath it. With fewer than two values nothing is removed,
// but a bad index or name loses both.
Result<Outcome> store_element(Calculator& calc, OutputWriter&, char32_t name) {
  if (calc.depth() < 2) return Error{std::string(kStackEmpty)};
  Value index = take_top(calc);
  Value v = take_top(calc);
  if (!valid_index(index)) return Error{std::string(kBadIndex)};
  if (!valid_name(name)) return invalid_register(name);
  Register& reg = calc.registers[name];
  // This level has an array but no value, so a load from the register still reports it as empty.
  if (reg.levels.empty()) reg.levels.emplace_back();
  reg.levels.back().array.store(index.number(), std::move(v));
  return Outcome{};
}

Result<Outcome> load_element(Calculator& calc, OutputWriter&, char32_t name) {
  if (calc.depth() == 0) return Error{std::string(kStackEmpty)};
  Value index = take_top(calc);
  if (!valid_index(index)) return Error{std::string(kBadIndex)};
  if (!valid_name(name)) return invalid_register(name);
  const Register& reg = calc.registers[name];
  const Value* element =
      reg.levels.empty() ? nullptr : reg.levels.back().array.find(index.number());
  if (element != nullptr) {
    calc.push(*element);
  } else {
    // A missing element is no error: a default Number is pushed, and no level or element is
    // created by the lookup.
    calc.push(Number());
  }
  return Outcome{};
}

// Changes nothing itself: the text is handed back for the caller to run, while a bad name or a
// register without a value is an error.
Result<Outcome> macro_lookup(const Calculator& calc, char32_t name) {
  if (!valid_name(name)) return invalid_register(name);
  const Value* v = register_value(calc, static_cast<unsigned char>(name));
  if (v == nullptr) return empty_register("register", name);
  // A number in a register is neither run nor pushed.
  if (v->is_number()) return Outcome{};
  return Outcome::run_macro(v->shared_text());
}

}  // namespace commands
}  // namespace kelvo
