// Registers: 256 named stacks of levels, each level an optional value and an
// array from whole-number index to value.
#ifndef KELVO_STATE_REGISTERS_H_
#define KELVO_STATE_REGISTERS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "state/value.h"

namespace kelvo {

/// The array of one register level: a sparse map from a non-negative whole
/// number to a Value, where indexes that are equal in value (2 and 2.000) are
/// one element.
///
/// Programs use arrays as memory indexed by a loop counter, 0 upwards, so the
/// small indexes live in a vector that grows as such a fill reaches its end,
/// and cost what a vector of Values costs. Every other index (far past the
/// end of the vector, or too large for a machine integer) goes to a hash map
/// keyed by value. An index is never in both: the vector only grows over
/// indexes that the map gives up. An array never stored into is one null
/// pointer, so a level costs little more than its value.
class RegisterArray {
 public:
  /// The vector never grows past this many slots; 64 MiB when full.
  static constexpr std::uint64_t kDenseLimit = std::uint64_t{1} << 22;

  /// The element stored under an index equal to `index`, or nullptr.
  const Value* find(const Number& index) const;

  /// Stores `v` under `index`, replacing an element under an equal index.
  void store(const Number& index, Value v);

  /// How many elements are stored.
  std::size_t size() const { return parts_ ? parts_->count : 0; }
  /// The held_bytes of the elements, together.
  std::uint64_t held_bytes() const { return parts_ ? parts_->held : 0; }

  /// Drops every element.
  void clear() { parts_.reset(); }

  /// Slots held by the vector part (for tests of the layout).
  std::size_t dense_slots() const { return parts_ ? parts_->dense.size() : 0; }

 private:
  struct IndexHash {
    std::size_t operator()(const Number& n) const { return n.hash(); }
  };
  struct IndexEqual {
    bool operator()(const Number& a, const Number& b) const { return Number::equals(a, b); }
  };
  struct Parts {
    std::vector<OptionalValue> dense;
    std::unordered_map<Number, Value, IndexHash, IndexEqual> sparse;
    std::size_t count = 0;
    std::uint64_t held = 0;  // the held_bytes of the elements
  };

  /// Grows the vector to cover `slot` when that keeps it dense: a slot no
  /// further than the vector's own size past its end.
  bool grow_to(std::uint64_t slot);

  std::unique_ptr<Parts> parts_;
};

/// 24 bytes: the value (or none) and the array's pointer.
struct RegisterLevel {
  OptionalValue value;
  RegisterArray array;
};

struct Register {
  std::vector<RegisterLevel> levels;  // top is the last element
};

}  // namespace kelvo

#endif  // KELVO_STATE_REGISTERS_H_
