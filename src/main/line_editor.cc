#include "main/line_editor.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <histedit.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "main/interrupt.h"

namespace kelvo {

namespace {

char* no_prompt(EditLine*) {
  static char empty[] = "";
  return empty;
}

// The editing library is loaded when standard input is first read from a
// terminal, not linked: a run that never reads a terminal (a script, a pipe,
// `-e`) then pays nothing for loading it and its own dependencies at
// start-up.
struct EditLibrary {
  decltype(&::el_init) el_init = nullptr;
  decltype(&::el_end) el_end = nullptr;
  decltype(&::el_set) el_set = nullptr;
  decltype(&::el_gets) el_gets = nullptr;
  decltype(&::el_source) el_source = nullptr;
  decltype(&::history_init) history_init = nullptr;
  decltype(&::history_end) history_end = nullptr;
  decltype(&::history) history = nullptr;
};

template <class F>
bool bind(void* handle, const char* name, F& slot) {
  slot = reinterpret_cast<F>(::dlsym(handle, name));
  return slot != nullptr;
}

// Null when the library or one of its functions is missing; the terminal is
// then read as plain lines. Loaded once, never unloaded.
const EditLibrary* edit_library() {
  static const EditLibrary* const loaded = []() -> const EditLibrary* {
    void* h = ::dlopen(KELVO_EDIT_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) return nullptr;
    static EditLibrary lib;
    const bool ok = bind(h, "el_init", lib.el_init) && bind(h, "el_end", lib.el_end) &&
                    bind(h, "el_set", lib.el_set) && bind(h, "el_gets", lib.el_gets) &&
                    bind(h, "el_source", lib.el_source) &&
                    bind(h, "history_init", lib.history_init) &&
                    bind(h, "history_end", lib.history_end) && bind(h, "history", lib.history);
    return ok ? &lib : nullptr;
  }();
  return loaded;
}

std::string environment(const char* name, bool* set = nullptr) {
  const char* value = std::getenv(name);
  if (set != nullptr) *set = value != nullptr;
  return value == nullptr ? std::string() : std::string(value);
}

// Every missing folder on the way to `folder`, private to the user (the
// history says what was typed). Folders that exist are left as they are.
bool make_folders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string prefix = folder.substr(0, slash);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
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

}  // namespace

std::string history_path(std::string* owned_folder) {
  if (owned_folder != nullptr) owned_folder->clear();
  bool named = false;
  std::string path = environment("KELVO_HISTORY", &named);
  if (named) return path;
  std::string folder;
  const std::string state_home = environment("XDG_STATE_HOME");
  // A relative XDG_STATE_HOME is to be ignored, by the rules of that variable.
  if (!state_home.empty() && state_home.front() == '/') {
    folder = state_home + "/kelvo";
  } else {
    const std::string home = environment("HOME");
    if (home.empty()) return {};
    folder = home + "/.local/state/kelvo";
  }
  if (owned_folder != nullptr) *owned_folder = folder;
  return folder + "/history";
}

struct LineEditor::State {
  const EditLibrary* lib = nullptr;
  EditLine* el = nullptr;
  History* history = nullptr;
  std::FILE* in = nullptr;
  std::FILE* echo = nullptr;
  std::string history_folder;
};

LineEditor::~LineEditor() {
  if (state_ == nullptr) return;
  if (state_->el != nullptr) state_->lib->el_end(state_->el);
  if (state_->history != nullptr) state_->lib->history_end(state_->history);
  if (state_->in != nullptr) std::fclose(state_->in);
  if (state_->echo != nullptr) std::fclose(state_->echo);
  delete state_;
}

bool LineEditor::editing() {
  if (state_ == nullptr && !failed_to_start_) failed_to_start_ = !start();
  return !failed_to_start_;
}

bool LineEditor::start() {
  const EditLibrary* lib = edit_library();
  if (lib == nullptr) return false;
  // The editor decodes keystrokes by the locale's character set; it is set
  // to UTF-8 by name, never from the environment, because input is UTF-8.
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C.utf8");
  state_ = new State;
  state_->lib = lib;
  // Echo and cursor movement go to the terminal, never into redirected
  // output: standard output when it is the terminal too, else the terminal
  // that standard input is.
  const int echo_fd = ::isatty(1) ? 1 : fd_;
  state_->in = ::fdopen(::dup(fd_), "r");
  state_->echo = ::fdopen(::dup(echo_fd), "w");
  if (state_->in == nullptr || state_->echo == nullptr) return false;
  state_->el = lib->el_init("kelvo", state_->in, state_->echo, state_->echo);
  state_->history = lib->history_init();
  if (state_->el == nullptr || state_->history == nullptr) return false;
  HistEvent ev;
  lib->history(state_->history, &ev, H_SETSIZE, static_cast<int>(kHistoryLines));
  lib->el_set(state_->el, EL_EDITOR, "emacs");
  lib->el_set(state_->el, EL_PROMPT, no_prompt);
  lib->el_set(state_->el, EL_HIST, lib->history, state_->history);
  // Restore the terminal's mode if a signal ends the program mid-line.
  lib->el_set(state_->el, EL_SIGNAL, 1);
  // The user's settings ($EDITRC, else ~/.editrc) come last, so that they
  // win over the defaults above. A missing file is no error.
  lib->el_source(state_->el, nullptr);
  history_file_ = history_path(&state_->history_folder);
  load_history();
  return true;
}

void LineEditor::load_history() {
  if (history_file_.empty()) return;
  const int fd = ::open(history_file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::string text;
  char chunk[8192];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t lf = text.find('\n', from);
    if (lf == std::string::npos) lf = text.size();
    remember(text.substr(from, lf - from));
    from = lf + 1;
  }
}

// Blank lines and a line the same as the one before are not kept: recalling
// them would only be a step more. Whether `entry` was kept.
bool LineEditor::remember(const std::string& entry) {
  if (entry.empty() || (!history_.empty() && history_.back() == entry)) return false;
  history_.push_back(entry);
  if (history_.size() > kHistoryLines) history_.pop_front();
  HistEvent ev;
  state_->lib->history(state_->history, &ev, H_ENTER, entry.c_str());
  return true;
}

// The whole file is written anew after each line, through a new file put in
// its place: at most kHistoryLines lines are ever in it, a session that ends
// by a hang-up or a kill has lost nothing, and a failed write leaves the old
// file whole.
void LineEditor::save_history() const {
  if (history_file_.empty()) return;
  if (!state_->history_folder.empty() && !make_folders(state_->history_folder)) return;
  std::string text;
  for (const std::string& line : history_) {
    text += line;
    text += '\n';
  }
  std::string temporary = history_file_ + ".XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());  // mode 0600
  if (fd < 0) return;
  const bool written = write_all(fd, text);
  if (::close(fd) != 0 || !written || ::rename(name.data(), history_file_.c_str()) != 0) {
    ::unlink(name.data());
  }
}

ssize_t LineEditor::fill(unsigned char* buffer, std::size_t capacity) {
  if (pending_pos_ == pending_.size()) {
    if (out_ != nullptr) out_->flush();
    // Without the editor the terminal is still read, as plain lines.
    if (!editing()) return ::read(fd_, buffer, capacity);
    // A Ctrl-C that came when nothing was running and nothing typed has
    // nothing to stop.
    interrupt_flag() = 0;
    int count = 0;
    const char* line = state_->lib->el_gets(state_->el, &count);
    if (line == nullptr || count <= 0) {
      if (count < 0) {
        const int err = errno;
        if (err == EINTR && interrupt_flag() != 0) {
          // Ctrl-C while typing: the line is dropped (the reader asks again,
          // and the flag is cleared then), and the next is typed on a line
          // of its own.
          std::fputs("\n", state_->echo);
          std::fflush(state_->echo);
        }
        errno = err;
        return -1;
      }
      return 0;  // Ctrl-D at an empty line
    }
    pending_.assign(line, static_cast<std::size_t>(count));
    pending_pos_ = 0;
    std::string entry = pending_;
    while (!entry.empty() && (entry.back() == '\n' || entry.back() == '\r')) entry.pop_back();
    if (remember(entry)) save_history();
  }
  std::size_t n = pending_.size() - pending_pos_;
  if (n > capacity) n = capacity;
  std::memcpy(buffer, pending_.data() + pending_pos_, n);
  pending_pos_ += n;
  return static_cast<ssize_t>(n);
}

LineEditor* terminal_line_editor(int fd) {
  if (!::isatty(fd)) return nullptr;
  static LineEditor editor(fd);
  return &editor;
}

}  // namespace kelvo
