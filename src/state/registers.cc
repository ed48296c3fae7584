/*
 * Keeps array elements in a vector for low indexes and a hash map for the rest, and recounts the
 * memory a state's values hold. A store tries the vector first, growing it when the index is near
 * enough, and falls back to the map. Growth takes over the map's entries that now fit, so the map
 * has no index below the vector's size and a lookup searches one of the two.
 */
#include "state/registers.h"

#include <algorithm>
#include <utility>

#include "state/state.h"

namespace kelvo {

std::uint64_t held_storage(const Value& v) {
  return v.is_number() ? v.number().storage_bytes() : v.text().size();
}

void State::count_held(bool on) {
  counting_ = on;
  if (!on) return;
  std::uint64_t held = 0;
  // Slots are left out, since State::held_bytes() adds them from the stack's size.
  for (const Value& v : stack) held += held_storage_of(v);
  for (const Register& reg : registers) {
    for (const RegisterLevel& level : reg.levels) {
      held += kLevelBytes + level.array.held_bytes();
      if (level.value) held += kelvo::held_bytes(*level.value);
    }
  }
  held_ = static_cast<std::int64_t>(held);
}

const Value* RegisterArray::find(const Number& index) const {
  if (!parts_) return nullptr;
  const Parts& p = *parts_;
  if (const auto slot = index.to_index(); slot && *slot < p.dense.size()) {
    const OptionalValue& v = p.dense[static_cast<std::size_t>(*slot)];
    return v ? &*v : nullptr;
  }
  if (p.sparse.empty()) return nullptr;
  const auto it = p.sparse.find(index);
  return it == p.sparse.end() ? nullptr : &it->second;
}

bool RegisterArray::grow_to(std::uint64_t slot) {
  Parts& p = *parts_;
  const std::uint64_t old_size = p.dense.size();
  if (slot < old_size) return true;
  // From 64 slots, index 192 is still taken and 193 goes to the map; an empty vector takes up to
  // 64.
  if (slot >= kDenseLimit || slot > 2 * old_size + 64) return false;
  // Double at least, so that the map below is scanned a logarithmic number
  // of times however the vector fills.
  const std::uint64_t new_size =
      std::min(kDenseLimit, std::max({slot + 1, 2 * old_size, std::uint64_t{64}}));
  p.dense.resize(static_cast<std::size_t>(new_size));
  for (auto it = p.sparse.begin(); it != p.sparse.end();) {
    const auto k = it->first.to_index();
    if (k && *k < new_size) {
      p.dense[static_cast<std::size_t>(*k)] = std::move(it->second);
      it = p.sparse.erase(it);
    } else {
      ++it;
    }
  }
  return true;
}

void RegisterArray::store(const Number& index, Value v) {
  if (!parts_) parts_ = std::make_unique<Parts>();
  Parts& p = *parts_;
  if (const auto slot = index.to_index(); slot && grow_to(*slot)) {
    OptionalValue& place = p.dense[static_cast<std::size_t>(*slot)];
    if (place) {
      p.held -= kelvo::held_bytes(*place);
    } else {
      ++p.count;
    }
    p.held += kelvo::held_bytes(v);
    place = std::move(v);
    return;
  }
  p.held += kelvo::held_bytes(v);
  // try_emplace leaves v unmoved when the index is already present, so it can still be assigned
  // below.
  const auto [it, inserted] = p.sparse.try_emplace(index, std::move(v));
  if (inserted) {
    ++p.count;
  } else {
    p.held -= kelvo::held_bytes(it->second);
    it->second = std::move(v);
  }
}

}  // namespace kelvo
