// Line editing, with a history kept between sessions, for standard input on
// a terminal.
#ifndef KELVO_MAIN_LINE_EDITOR_H_
#define KELVO_MAIN_LINE_EDITOR_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "io/output_writer.h"
#include "main/byte_reader.h"
#include "main/fd_sink.h"
#include "main/history_file.h"

namespace kelvo {

/// Reads one edited line per refill (with its line feed), ends the input on
/// Ctrl-D at an empty line, and remembers the lines typed for recall, in
/// memory and in the history file (see HistoryFile). There is no prompt of
/// its own: what the output left on the terminal's line before a read is the
/// prompt, so that editing never erases it. A Tab is a character of the line
/// (a blank to the calculator), not a request to complete. The user's
/// ~/.editrc is read, as every program on the editing library does. A
/// history file that cannot be read or written is passed over without a
/// word: it is a convenience, never part of the output.
class LineEditor final : public RefillSource {
 public:
  /// What the editing library needs of one editor (line_editor.cc).
  struct State;

  /// The most lines the history keeps, in memory and in its file.
  static constexpr std::size_t kHistoryLines = HistoryFile::kLines;

  explicit LineEditor(int fd) : fd_(fd) {}
  ~LineEditor() override;
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  ssize_t fill(unsigned char* buffer, std::size_t capacity) override;

  /// Sets the editor up if that has not been tried; whether lines are read
  /// through it (false: the editing library is missing, and the terminal is
  /// read as plain lines).
  bool editing();

  /// Output still waiting for a line feed is delivered before each line is
  /// read, so that what a line printed is seen before the next is typed:
  /// as the line's prompt when standard output is this terminal and `sink`,
  /// which delivers it, left nothing else on its line (null: never).
  void show_before_reading(OutputWriter* out, FdSink* sink) {
    out_ = out;
    sink_ = sink;
  }

  /// When standard input and output are both the terminal (and it is not a
  /// dumb one), the text `view` gives for a width in columns is shown at
  /// the right of each line typed, asked anew before each line. It goes to
  /// the terminal only, never into the output.
  void show_beside(std::function<std::string(std::size_t)> view) { view_ = std::move(view); }

  /// Drops what is left of the line last read when it did not fit into one
  /// refill.
  void drop_rest_of_line() { pending_pos_ = pending_.size(); }

  /// Whether the lines read are for a command of a running line (`?`).
  void read_for_command(bool on) { for_command_ = on; }

 private:
  bool start();
  void load_history();
  bool remember(const std::string& entry);
  void set_prompts();
  /// Reads a line into pending_: 1, or what fill() returns for none.
  ssize_t edited_line();
  void show_interrupted();

  int fd_;
  State* state_ = nullptr;
  bool failed_to_start_ = false;
  OutputWriter* out_ = nullptr;
  FdSink* sink_ = nullptr;
  std::function<std::string(std::size_t)> view_;
  bool for_command_ = false;
  /// What is left of the last line when it did not fit into one refill.
  std::string pending_;
  std::size_t pending_pos_ = 0;
  /// The line last put into the editor's history.
  std::string last_entry_;
  std::unique_ptr<HistoryFile> history_file_;
};

/// The process's line editor for `fd` when it is a terminal, else null.
LineEditor* terminal_line_editor(int fd);

/// For as long as it lives, the lines `editor` reads are for a command of a
/// running line (`?`): a Ctrl-C while one is typed ends that read with no
/// line, and the run stops before its next command. Null: nothing to do.
class ReadForCommand {
 public:
  explicit ReadForCommand(LineEditor* editor) : editor_(editor) {
    if (editor_ != nullptr) editor_->read_for_command(true);
  }
  ~ReadForCommand() {
    if (editor_ != nullptr) editor_->read_for_command(false);
  }
  ReadForCommand(const ReadForCommand&) = delete;
  ReadForCommand& operator=(const ReadForCommand&) = delete;

 private:
  LineEditor* editor_;
};

}  // namespace kelvo

#endif  // KELVO_MAIN_LINE_EDITOR_H_
