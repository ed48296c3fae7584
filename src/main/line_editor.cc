#include "main/line_editor.h"

#include <dlfcn.h>
#include <histedit.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>

namespace kelvo {

namespace {

// Enough to recall a session's worth of lines; kept in memory only.
constexpr int kHistorySize = 1000;

char* no_prompt(EditLine*) {
  static char empty[] = "";
  return empty;
}

// The editing library is loaded on the first refill from a terminal, not
// linked: a run that never reads a terminal (a script, a pipe, `-e`) then
// pays nothing for loading it and its own dependencies at start-up.
struct EditLibrary {
  decltype(&::el_init) el_init = nullptr;
  decltype(&::el_end) el_end = nullptr;
  decltype(&::el_set) el_set = nullptr;
  decltype(&::el_gets) el_gets = nullptr;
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
                    bind(h, "history_init", lib.history_init) &&
                    bind(h, "history_end", lib.history_end) && bind(h, "history", lib.history);
    return ok ? &lib : nullptr;
  }();
  return loaded;
}

}  // namespace

struct LineEditor::State {
  const EditLibrary* lib = nullptr;
  EditLine* el = nullptr;
  History* history = nullptr;
  std::FILE* in = nullptr;
  std::FILE* echo = nullptr;
};

LineEditor::~LineEditor() {
  if (state_ == nullptr) return;
  if (state_->el != nullptr) state_->lib->el_end(state_->el);
  if (state_->history != nullptr) state_->lib->history_end(state_->history);
  if (state_->in != nullptr) std::fclose(state_->in);
  if (state_->echo != nullptr) std::fclose(state_->echo);
  delete state_;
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
  // el_init reads no startup file; only el_source would, and it is never
  // called. The history is never saved.
  state_->el = lib->el_init("kelvo", state_->in, state_->echo, state_->echo);
  state_->history = lib->history_init();
  if (state_->el == nullptr || state_->history == nullptr) return false;
  HistEvent ev;
  lib->history(state_->history, &ev, H_SETSIZE, kHistorySize);
  lib->history(state_->history, &ev, H_SETUNIQUE, 1);
  lib->el_set(state_->el, EL_EDITOR, "emacs");
  lib->el_set(state_->el, EL_PROMPT, no_prompt);
  lib->el_set(state_->el, EL_HIST, lib->history, state_->history);
  // Restore the terminal's mode if a signal ends the program mid-line.
  lib->el_set(state_->el, EL_SIGNAL, 1);
  return true;
}

ssize_t LineEditor::fill(unsigned char* buffer, std::size_t capacity) {
  if (pending_pos_ == pending_.size()) {
    if (state_ == nullptr && !failed_to_start_) failed_to_start_ = !start();
    // Without the editor the terminal is still read, as plain lines.
    if (failed_to_start_) return ::read(fd_, buffer, capacity);
    int count = 0;
    const char* line = state_->lib->el_gets(state_->el, &count);
    if (line == nullptr || count <= 0) {
      if (count < 0) return -1;
      return 0;  // Ctrl-D at an empty line
    }
    pending_.assign(line, static_cast<std::size_t>(count));
    pending_pos_ = 0;
    std::string entry = pending_;
    while (!entry.empty() && (entry.back() == '\n' || entry.back() == '\r')) entry.pop_back();
    if (!entry.empty()) {
      HistEvent ev;
      state_->lib->history(state_->history, &ev, H_ENTER, entry.c_str());
    }
  }
  std::size_t n = pending_.size() - pending_pos_;
  if (n > capacity) n = capacity;
  std::memcpy(buffer, pending_.data() + pending_pos_, n);
  pending_pos_ += n;
  return static_cast<ssize_t>(n);
}

RefillSource* terminal_line_editor(int fd) {
  if (!::isatty(fd)) return nullptr;
  static LineEditor editor(fd);
  return &editor;
}

}  // namespace kelvo
