// Registers: 256 named stacks of levels, each level an optional value and an
// array from whole-number index to value.
#ifndef KELVO_LIB_REGISTERS_H_
#define KELVO_LIB_REGISTERS_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lib/value.h"

namespace kelvo {

struct RegisterLevel {
  std::optional<Value> value;
  std::map<std::string, Value> array;  // keyed by the index's decimal digits
};

struct Register {
  std::vector<RegisterLevel> levels;  // top is the last element
};

}  // namespace kelvo

#endif  // KELVO_LIB_REGISTERS_H_
