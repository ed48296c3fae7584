#include "main/history_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "io/char_quote.h"
#include "io/diagnostics.h"
#include "io/utf8.h"

namespace kelvo {

namespace {

std::string environment(const char* name, bool* set = nullptr) {
  const char* value = std::getenv(name);
  if (set != nullptr) *set = value != nullptr;
  return value == nullptr ? std::string() : std::string(value);
}

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A device that reads as empty and swallows what is written, as /dev/null
// does: naming one is a way to ask for no history, not a mistake.
bool is_null_like(const struct stat& st) {
  if (!S_ISCHR(st.st_mode)) return false;
  struct stat null {};
  return ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && null.st_rdev == st.st_rdev;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The lines of the last kBytes bytes of a regular file, blank ones left out;
// a line cut by where reading started is dropped. Read by position, so a
// file that grows meanwhile is still read no further than kBytes.
std::vector<std::string> read_tail(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const auto size = static_cast<std::size_t>(st.st_size);
  const std::size_t from = size > HistoryFile::kBytes ? size - HistoryFile::kBytes : 0;
  std::string text(size - from, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n =
        ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(from + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  std::size_t at = 0;
  if (from > 0) {
    at = text.find('\n');
    at = at == std::string::npos ? text.size() : at + 1;
  }
  std::vector<std::string> lines;
  while (at < text.size()) {
    std::size_t lf = text.find('\n', at);
    if (lf == std::string::npos) lf = text.size();
    if (lf > at) lines.emplace_back(text, at, lf - at);
    at = lf + 1;
  }
  return lines;
}

// A line the editor can recall: one it cannot show (not UTF-8, or with a
// NUL that would cut it) would stop the recall of every older line.
bool recallable(const std::string& line) {
  return line.find('\0') == std::string::npos && is_valid_utf8(line);
}

// The newest lines that fit in kLines and kBytes (each with its line feed),
// in their order.
std::string newest_text(const std::vector<std::string>& lines) {
  // A line too long for the file on its own is left out, not allowed to
  // push out every other.
  std::vector<const std::string*> kept;
  std::size_t bytes = 0;
  for (std::size_t i = lines.size(); i > 0 && kept.size() < HistoryFile::kLines; --i) {
    const std::string& line = lines[i - 1];
    if (line.size() + 1 > HistoryFile::kBytes) continue;
    if (bytes + line.size() + 1 > HistoryFile::kBytes) break;
    bytes += line.size() + 1;
    kept.push_back(&line);
  }
  std::string text;
  text.reserve(bytes);
  for (std::size_t i = kept.size(); i > 0; --i) {
    text += *kept[i - 1];
    text += '\n';
  }
  return text;
}

// Each missing folder from `base` (which exists) down to `folder`, private to
// the user: the history says what was typed. Nothing above `base` is made.
bool make_folders(const std::string& base, const std::string& folder) {
  if (!is_folder(base)) return false;
  if (folder.compare(0, base.size(), base) != 0) return false;
  for (std::size_t slash = folder.find('/', base == "/" ? 1 : base.size() + 1);;
       slash = folder.find('/', slash + 1)) {
    const std::string prefix = folder.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return is_folder(folder);
  }
}

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Another session holds the lock for as long as one save takes. A lock held
// for longer (a program stopped with it, or one that never lets go) must not
// stop the typing: after about two seconds this save is given up, and its
// lines go with the next.
bool lock_for_a_while(int fd) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    const timespec pause{0, 10'000'000};
    ::nanosleep(&pause, nullptr);
  }
  return false;
}

bool may_write(const std::string& path, const struct stat& st) {
  // A file with no write permission for anyone was made read-only on
  // purpose; even a user who could write it (root) leaves it so.
  if ((st.st_mode & 0222) == 0) return false;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 &&
         ::faccessat(AT_FDCWD, folder_of(path).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace

HistoryPlace history_place() {
  bool named = false;
  std::string path = environment("KELVO_HISTORY", &named);
  if (named) {
    if (path == "/dev/null") path.clear();
    return HistoryPlace{std::move(path), {}, {}};
  }
  std::string state_home = without_trailing_slashes(environment("XDG_STATE_HOME"));
  const std::string home = without_trailing_slashes(environment("HOME"));
  // A relative XDG_STATE_HOME is to be ignored, by the rules of that variable.
  if (!state_home.empty() && state_home.front() == '/') {
    // A folder that is not there yet is made, private to the user, as the
    // rules of that variable ask; not above HOME, though, nor, elsewhere,
    // more than the folder itself.
    const bool in_home = !home.empty() && state_home.size() > home.size() &&
                         state_home.compare(0, home.size(), home) == 0 &&
                         state_home[home.size()] == '/';
    std::string base = in_home ? home : folder_of(state_home);
    return HistoryPlace{state_home + "/kelvo/history", std::move(base), state_home + "/kelvo"};
  }
  if (home.empty()) return {};
  return HistoryPlace{home + "/.local/state/kelvo/history", home, home + "/.local/state/kelvo"};
}

HistoryFile::HistoryFile(HistoryPlace place) : place_(std::move(place)) {
  if (place_.file.empty()) return;
  // The history lives below an existing HOME (or XDG_STATE_HOME) only: a
  // HOME that is not there is no place to make folders in.
  if (!place_.base.empty() && !is_folder(place_.base)) return;
  const std::string path = quote_text(to_valid_utf8(place_.file));
  struct stat link {};
  if (::lstat(place_.file.c_str(), &link) != 0) {
    if (errno != ENOENT) return;
    // Made at the first save, in a folder that exists by then.
    target_ = place_.file;
    writable_ = true;
    return;
  }
  target_ = place_.file;
  if (S_ISLNK(link.st_mode)) {
    char real[PATH_MAX];
    if (::realpath(place_.file.c_str(), real) == nullptr) {
      warning_ = message_text({ErrorKind::HistoryLinkBroken, 0, path});
      return;
    }
    target_ = real;
  }
  struct stat st {};
  if (::stat(target_.c_str(), &st) != 0) return;
  if (!S_ISREG(st.st_mode)) {
    if (!is_null_like(st)) warning_ = message_text({ErrorKind::HistoryNotRegular, 0, path});
    return;
  }
  if (st.st_nlink > 1) {
    // A new file put in its place would part it from its other names.
    warning_ = message_text({ErrorKind::HistoryHardLinked, 0, path});
    return;
  }
  readable_ = true;
  writable_ = may_write(target_, st);
}

std::vector<std::string> HistoryFile::load() const {
  if (!readable_) return {};
  // Non-blocking and by no link: should the file have been put in place of
  // by a FIFO since it was looked at, the open neither waits nor follows.
  const Descriptor fd(::open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return {};
  std::vector<std::string> lines = read_tail(fd.get());
  if (lines.size() > kLines) lines.erase(lines.begin(), lines.end() - kLines);
  std::erase_if(lines, [](const std::string& line) { return !recallable(line); });
  return lines;
}

void HistoryFile::append(const std::string& line) {
  // A line longer than the file may hold is not kept at all.
  if (!writable_ || line.empty() || line.size() + 1 > kBytes) return;
  unsaved_.push_back(line);
  if (unsaved_.size() > kLines) unsaved_.erase(unsaved_.begin());
  // Another session may put its new file in place between the open and the
  // lock: the lock is then on a file no longer there, and is taken again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (save_once() != Save::Again) return;
  }
}

HistoryFile::Save HistoryFile::save_once() {
  if (!place_.folder.empty() && target_ == place_.file &&
      !make_folders(place_.base, place_.folder)) {
    writable_ = false;
    return Save::Failed;
  }
  const Descriptor lock(
      ::open(target_.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600));
  struct stat held {};
  if (lock.get() < 0 || ::fstat(lock.get(), &held) != 0 || !S_ISREG(held.st_mode) ||
      held.st_nlink > 1) {
    // No longer a regular file that may be written: left alone from now on.
    writable_ = false;
    return Save::Failed;
  }
  struct stat now {};
  if (!lock_for_a_while(lock.get()) || ::stat(target_.c_str(), &now) != 0) return Save::Failed;
  if (now.st_dev != held.st_dev || now.st_ino != held.st_ino) return Save::Again;

  std::vector<std::string> lines = read_tail(lock.get());
  for (const std::string& l : unsaved_) {
    if (lines.empty() || lines.back() != l) lines.push_back(l);
  }
  const std::string text = newest_text(lines);

  std::string name = target_ + ".XXXXXX";
  const int fd = ::mkstemp(name.data());  // mode 0600 until it takes the old one's
  if (fd < 0) return Save::Failed;
  bool written = ::fchmod(fd, held.st_mode & 07777) == 0;
  if (held.st_uid != ::geteuid() || held.st_gid != ::getegid()) {
    // Root writing another user's history leaves it theirs.
    if (::fchown(fd, held.st_uid, held.st_gid) != 0) {
      // Only root may give a file away: the copy stays the writer's own,
      // with the old one's mode, and nothing is lost by it.
    }
  }
  written = written && write_all(fd, text);
  if (::close(fd) != 0 || !written || ::rename(name.c_str(), target_.c_str()) != 0) {
    // The old file is whole; the lines are tried again with the next one.
    ::unlink(name.c_str());
    return Save::Failed;
  }
  unsaved_.clear();
  return Save::Done;
}

}  // namespace kelvo
