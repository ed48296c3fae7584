// A Value is an item of the main stack, of a register level or of an array:
// a Number or a string of bytes.
#ifndef KELVO_STATE_VALUE_H_
#define KELVO_STATE_VALUE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "number/number.h"

namespace kelvo {

/// String bytes are immutable once made, so copies of a string Value share one
/// buffer: a macro loaded from a register on every pass of a loop costs a
/// reference count, not a copy of its text. Nothing can observe the sharing.
using SharedText = std::shared_ptr<const std::string>;

inline SharedText make_text(std::string bytes) {
  return std::make_shared<const std::string>(std::move(bytes));
}

class Value {
 public:
  // By reference, not by value: a moved-in number is moved once.
  Value(Number&& n) : v_(std::move(n)) {}    // NOLINT: implicit by design
  Value(const Number& n) : v_(n) {}          // NOLINT
  Value(SharedText s) : v_(std::move(s)) {}  // NOLINT
  static Value string(std::string bytes) { return Value(make_text(std::move(bytes))); }

  bool is_number() const { return v_.index() == 0; }
  bool is_string() const { return v_.index() == 1; }

  const Number& number() const { return std::get<0>(v_); }
  Number& number() { return std::get<0>(v_); }
  std::string_view text() const { return *std::get<1>(v_); }
  const SharedText& shared_text() const { return std::get<1>(v_); }

 private:
  std::variant<Number, SharedText> v_;
};

/// The bytes a value counts as holding in the memory account of a state
/// (State::held_bytes): its slot and the storage of its number or string.
/// Copies count alike, even where they share their storage.
/// The storage part of held_bytes: none for a number in a word, the common
/// value; the rest is measured out of line, which keeps every push small
/// where it is inlined.
std::uint64_t held_storage(const Value& v);
inline std::uint64_t held_storage_of(const Value& v) {
  if (v.is_number() && v.number().held_small()) [[likely]]
    return 0;
  return held_storage(v);
}
inline std::uint64_t held_bytes(const Value& v) { return sizeof(Value) + held_storage_of(v); }

}  // namespace kelvo

#endif  // KELVO_STATE_VALUE_H_
