// Writing one value to the output channel.
#ifndef KELVO_LIB_PRINTING_H_
#define KELVO_LIB_PRINTING_H_

#include <cstdint>

#include "lib/output_writer.h"
#include "lib/value.h"

namespace kelvo {

/// Writes a string as its bytes, a number as its text in `base`, in one write
/// and with nothing after it.
void print_value(const Value& v, std::uint32_t base, OutputWriter& out);

}  // namespace kelvo

#endif  // KELVO_LIB_PRINTING_H_
