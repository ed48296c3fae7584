// Line editing and an in-memory history for standard input on a terminal.
#ifndef KELVO_MAIN_LINE_EDITOR_H_
#define KELVO_MAIN_LINE_EDITOR_H_

#include <cstddef>
#include <string>

#include "main/byte_reader.h"

namespace kelvo {

/// Reads one edited line per refill (with its line feed), ends the input on
/// Ctrl-D at an empty line, and remembers the lines typed for recall. There
/// is no prompt, and nothing is read from or written to any file: no startup
/// file, no history file. The editing library is set up at the first refill,
/// so a run that never reads standard input never touches the terminal.
class LineEditor final : public RefillSource {
 public:
  explicit LineEditor(int fd) : fd_(fd) {}
  ~LineEditor() override;
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  ssize_t fill(unsigned char* buffer, std::size_t capacity) override;

 private:
  bool start();

  int fd_;
  struct State;
  State* state_ = nullptr;
  bool failed_to_start_ = false;
  /// What is left of the last line when it did not fit into one refill.
  std::string pending_;
  std::size_t pending_pos_ = 0;
};

/// The process's line editor for `fd` when it is a terminal, else null.
RefillSource* terminal_line_editor(int fd);

}  // namespace kelvo

#endif  // KELVO_MAIN_LINE_EDITOR_H_
