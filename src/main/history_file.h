// The file that keeps the lines typed at a terminal from one session to the
// next. It is a convenience: whatever the path names, it is never harmed.
#ifndef KELVO_MAIN_HISTORY_FILE_H_
#define KELVO_MAIN_HISTORY_FILE_H_

#include <cstddef>
#include <string>
#include <vector>

namespace kelvo {

/// Where the history is kept, from the environment.
struct HistoryPlace {
  /// The file; empty when there is no history.
  std::string file;
  /// A folder that must exist for the history to be kept (HOME, or the
  /// folder XDG_STATE_HOME is in when that is not below HOME); empty for a
  /// file named by KELVO_HISTORY.
  std::string base;
  /// The folder of `file` below `base`, which kelvo makes (each missing
  /// step, mode 0700) before it first writes the file; empty: none is made.
  std::string folder;
};

/// The file KELVO_HISTORY names (set but empty, or /dev/null: no history),
/// else $XDG_STATE_HOME/kelvo/history (an absolute XDG_STATE_HOME), else
/// $HOME/.local/state/kelvo/history.
HistoryPlace history_place();

class HistoryFile {
 public:
  /// The most lines the file keeps, and the most bytes read of it: the
  /// newest lines that fit in both.
  static constexpr std::size_t kLines = 1000;
  static constexpr std::size_t kBytes = std::size_t{1} << 20;

  /// Looks at what the path names, once, before anything is read or
  /// written. A symbolic link stands for its target, which is read and
  /// replaced in its place (the link stays). Anything but a regular file (a
  /// folder, a device, a FIFO, a socket, a link to nothing) turns history off
  /// for the session; `warning()` then says so, except for a device like
  /// /dev/null, which is a way to ask for no history. So does a file with
  /// other names (hard links), which a new file in its place would part
  /// from them. A file the user may not
  /// write, or one with no write permission at all, is read and never
  /// written.
  explicit HistoryFile(HistoryPlace place);

  /// The lines to recall, oldest first: the newest kLines of the last kBytes
  /// bytes of the file. Blank lines are left out, and so are lines that are
  /// not UTF-8 or hold a NUL (they stay in the file).
  std::vector<std::string> load() const;

  /// Adds `line` to the file: under a lock (flock) on the file, what it
  /// holds is read again, the lines this session has not yet saved are
  /// added, the newest kLines (and kBytes) are kept, and a new file takes the
  /// old one's place at once, with its mode and owner. Other sessions' lines
  /// are thus kept, and a failed write leaves the old file whole. A line the
  /// same as the one before in the file is not added, nor one longer than
  /// kBytes may hold.
  void append(const std::string& line);

  bool readable() const { return readable_; }
  bool writable() const { return writable_; }
  /// One line for standard error when history was turned off by what the
  /// path names; empty otherwise.
  const std::string& warning() const { return warning_; }
  /// The file read and replaced: the path, or a link's target.
  const std::string& target() const { return target_; }

 private:
  /// Again: another session put its file in place while the lock was
  /// awaited.
  enum class Save { Done, Again, Failed };
  Save save_once();

  HistoryPlace place_;
  std::string target_;
  bool readable_ = false;
  bool writable_ = false;
  std::string warning_;
  /// Lines typed but not yet in the file (a save failed).
  std::vector<std::string> unsaved_;
};

}  // namespace kelvo

#endif  // KELVO_MAIN_HISTORY_FILE_H_
