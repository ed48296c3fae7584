// The copies of the token loop that count the steps and the memory, for the
// runs under a limit (token_loop.h).
#include "engine/macro_runner.h"
#include "engine/stream_input.h"
#include "engine/token_loop.h"

namespace kelvo {

template Outcome Interpreter::run_tokens_in<true, true>(StreamTokens&);
template Outcome Interpreter::run_tokens_in<false, true>(StreamTokens&);
template Outcome Interpreter::run_tokens_in<true, true>(FrameTokens&);
template Outcome Interpreter::run_tokens_in<false, true>(FrameTokens&);

}  // namespace kelvo
