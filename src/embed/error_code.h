// Which ErrorCode a host is given for each kind of diagnostic.
#ifndef KELVO_EMBED_ERROR_CODE_H_
#define KELVO_EMBED_ERROR_CODE_H_

#include <optional>

#include "io/diagnostics.h"
#include "kelvo/kelvo.h"

namespace kelvo {

/// The code of a diagnostic of `kind`; none for the kinds a calculator
/// never reports (the front end's own, and texts that are no diagnostic).
std::optional<ErrorCode> code_of(ErrorKind kind);

}  // namespace kelvo

#endif  // KELVO_EMBED_ERROR_CODE_H_
