/*
 * Feeds a byte stream to the interpreter, cutting whole tokens while the scanner is clean and
 * stepping one character where the token loop stops. Once a string or comment left open by such
 * characters has closed, tokens are cut again on the next round. A return from the loop destroys
 * the StreamTokens, which moves the reader past exactly what was taken.
 */
#include "engine/stream_input.h"

#include <string_view>
#include <utility>

#include "io/utf8.h"

namespace kelvo {

bool Interpreter::StreamTokens::decode(char32_t& c, Reporter& reporter) {
  unsigned char bytes[4];
  const std::size_t want = utf8_announced_length(static_cast<unsigned char>(*pos()));
  std::size_t have = 0;
  bool at_end = false;
  // A character may be split between two buffers, so its bytes are copied out singly, with a
  // refill wherever the buffer runs out.
  while (have < want) {
    if (empty()) {
      const int b = refill();
      if (b == kBytesFailed) {
        reporter.report(ErrorKind::InputReadFailed, error_text());
        return false;
      }
      if (b == kBytesEnd) {
        at_end = true;
        break;
      }
    }
    bytes[have++] = static_cast<unsigned char>(*pos());
    advance_to(pos() + 1);
  }
  const std::string_view taken(reinterpret_cast<const char*>(bytes), have);
  const std::size_t ok = utf8_valid_prefix(taken);
  if (ok == have && have == utf8_lead_length(bytes[0])) {
    std::size_t at = 0;
    c = utf8_decode(taken, at);
    return true;
  }
  std::string list;
  for (std::size_t i = 0; i < have; ++i) {
    if (i > 0) list += ", ";
    list += std::to_string(bytes[i]);
  }
  if (ok == have && at_end) {
    reporter.report(ErrorKind::InputCutShort, std::move(list));
  } else {
    reporter.report(Diagnostic{ErrorKind::InputNotUtf8, static_cast<char32_t>(ok == 0 ? 1 : ok),
                               std::move(list)});
  }
  return false;
}

InputEnd Interpreter::evaluate_stream(ByteStream& in) {
  StreamTokens w(in);
  for (;;) {
    if (w.empty()) {
      const int b = w.refill();
      if (b == kBytesEnd) return {};
      if (b == kBytesFailed) {
        state_.reporter.report(ErrorKind::InputReadFailed, w.error_text());
        return InputEnd{Outcome::quit(0), true};
      }
    }
    Outcome o;
    if (use_tokens_ && scanner_.clean()) o = run_tokens(w);
    if (o.kind == Outcome::Continue && !interrupted_ && !w.empty() && !step_char(w, o)) {
      return InputEnd{Outcome::quit(0), true};
    }
    if (o.kind == Outcome::RunMacro) {
      // After run_tokens the place is already saved and this skips zero bytes; after step_char it
      // is needed, so that the macro's commands read on from the right byte.
      w.save();
      o = run_macro(o);
      w.resume();
    }
    if (interrupted_) {
      interrupted_ = false;
      InputEnd end;
      end.interrupted = true;
      end.stop = stop_kind_;
      return end;
    }
    if (o.kind == Outcome::Quit || o.kind == Outcome::QuitLevels) return InputEnd{std::move(o)};
  }
}

}  // namespace kelvo
