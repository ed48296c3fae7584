// A Value is an item of the main stack, of a register level or of an array:
// a Number or a string of bytes, in sixteen bytes.
#ifndef KELVO_STATE_VALUE_H_
#define KELVO_STATE_VALUE_H_

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "number/number.h"
#include "state/text.h"

namespace kelvo {

/// A Number, or (in the room a Number keeps for its holder) a string's
/// SharedText. A number that fits a machine word is the Value's own bytes;
/// nothing else is more than one pointer.
class Value {
 public:
  // By reference, not by value: a moved-in number is moved once.
  Value(Number&& n) : n_(std::move(n)) {}  // NOLINT: implicit by design
  Value(const Number& n) : n_(n) {}        // NOLINT
  Value(SharedText s) : n_(Number::holder()) {
    new (n_.holder_room()) SharedText(std::move(s));
  }  // NOLINT
  static Value string(std::string bytes) { return Value(make_text(std::move(bytes))); }

  Value(const Value& o) : n_(o.is_string() ? Number::holder() : o.n_) {
    if (o.is_string()) new (n_.holder_room()) SharedText(o.shared_text());
  }
  Value(Value&& o) noexcept : n_(o.is_string() ? Number::holder() : std::move(o.n_)) {
    if (o.is_string()) new (n_.holder_room()) SharedText(std::move(o.text_slot()));
  }
  Value& operator=(const Value& o) {
    if (this != &o) *this = Value(o);
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (this == &o) return *this;
    if (is_string()) text_slot().~SharedText();
    if (o.is_string()) {
      n_ = Number::holder();
      new (n_.holder_room()) SharedText(std::move(o.text_slot()));
    } else {
      n_ = std::move(o.n_);
    }
    return *this;
  }
  ~Value() {
    if (is_string()) text_slot().~SharedText();
  }

  bool is_number() const { return !n_.is_holder(); }
  bool is_string() const { return n_.is_holder(); }

  const Number& number() const { return n_; }
  Number& number() { return n_; }
  std::string_view text() const { return *shared_text(); }
  const SharedText& shared_text() const {
    return *std::launder(static_cast<const SharedText*>(n_.holder_room()));
  }
  /// The value's own bytes and those of the heap block it keeps alive: a
  /// cheap measure of what it holds (a block its copies share counts in each).
  std::size_t bytes_held() const {
    return sizeof(Value) + (is_string() ? shared_text().block_bytes() : n_.heap_bytes());
  }

 private:
  SharedText& text_slot() { return *std::launder(static_cast<SharedText*>(n_.holder_room())); }

  Number n_;
};

static_assert(sizeof(Value) == 16, "a value is two machine words");

/// A Value or none, in the Value's sixteen bytes: none is a string with no
/// text, which no Value is otherwise made with. What a register level holds.
class OptionalValue {
 public:
  OptionalValue() : v_(SharedText()) {}
  OptionalValue(Value&& v) : v_(std::move(v)) {}  // NOLINT: implicit, as std::optional's
  OptionalValue& operator=(Value&& v) {
    v_ = std::move(v);
    return *this;
  }

  bool has_value() const { return v_.is_number() || v_.shared_text(); }
  explicit operator bool() const { return has_value(); }
  const Value& operator*() const { return v_; }
  Value& operator*() { return v_; }
  const Value* operator->() const { return &v_; }
  Value* operator->() { return &v_; }

 private:
  Value v_;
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
