// Delivery of the output channel to a file descriptor.
#ifndef KELVO_MAIN_FD_SINK_H_
#define KELVO_MAIN_FD_SINK_H_

#include "io/output_writer.h"

namespace kelvo {

class FdSink final : public Sink {
 public:
  /// `usable` false: the descriptor was not open when the program started, and
  /// every delivery succeeds with its bytes dropped.
  FdSink(int fd, bool usable) : fd_(fd), usable_(usable) {}
  std::optional<std::string> deliver(std::string_view first, std::string_view second) override;

  /// Whether what was delivered last ended a line (or nothing was): the
  /// terminal's line then holds nothing of the output.
  bool at_line_start() const { return at_line_start_; }
  /// Something else (a line typed at the terminal) ended the line.
  void line_ended() { at_line_start_ = true; }

 private:
  int fd_;
  bool usable_;
  bool at_line_start_ = true;
};

/// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so that no
/// file opened later can take their place. Returns whether descriptor 1 was
/// open.
bool secure_standard_descriptors();

}  // namespace kelvo

#endif  // KELVO_MAIN_FD_SINK_H_
