/*
 * Collects output in a fixed buffer and passes it to the sink at a line feed, when the buffer is
 * too full, or on a flush. The buffer is marked empty before each delivery, so a refused one is
 * not sent again; its bytes stay in place while the sink reads them.
 */
#include "io/output_writer.h"

#include <cstring>
#include <utility>

#include "io/diagnostics.h"

namespace kelvo {

void OutputWriter::deliver(std::string_view first, std::string_view second) {
  if (first.empty() && second.empty()) return;
  if (auto err = sink_.deliver(first, second)) {
    throw OutputFailure(message_text(Diagnostic{ErrorKind::OutputRefused, 0, std::move(*err)}));
  }
}

void OutputWriter::write(std::string_view text) {
  const std::size_t last_lf = text.rfind('\n');
  if (last_lf == std::string_view::npos) {
    write_without_line_feed(text);
    return;
  }
  const std::string_view held = buffered();
  length_ = 0;  // whatever happens next, these bytes have been handed over
  deliver(held, text.substr(0, last_lf + 1));
  write_without_line_feed(text.substr(last_lf + 1));
}

void OutputWriter::write_without_line_feed(std::string_view text) {
  if (text.empty()) return;
  // With 1000 bytes held, 24 more fit and 25 force a delivery. Held bytes thus also go out before
  // a text too large to buffer.
  if (text.size() > kCapacity - length_) {
    const std::string_view held = buffered();
    length_ = 0;
    deliver(held, {});
  }
  if (text.size() >= kCapacity) {
    deliver(text, {});
    return;
  }
  std::memcpy(buffer_ + length_, text.data(), text.size());
  length_ += text.size();
}

void OutputWriter::flush() {
  const std::string_view held = buffered();
  length_ = 0;
  deliver(held, {});
}

void OutputWriter::flush_at_exit() noexcept {
  try {
    flush();
  } catch (const OutputFailure&) {
    // The program is ending either way; its status is already decided.
  }
}

}  // namespace kelvo
