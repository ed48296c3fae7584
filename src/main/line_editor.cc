#include "main/line_editor.h"

#include <dlfcn.h>
#include <histedit.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "main/history_file.h"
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
  load_history();
  return true;
}

void LineEditor::load_history() {
  history_file_ = std::make_unique<HistoryFile>(history_place());
  if (!history_file_->warning().empty()) {
    std::fputs((history_file_->warning() + "\n").c_str(), stderr);
    std::fflush(stderr);
  }
  for (const std::string& line : history_file_->load()) remember(line);
}

// Blank lines and a line the same as the one before are not kept: recalling
// them would only be a step more. Whether `entry` was kept.
bool LineEditor::remember(const std::string& entry) {
  if (entry.empty() || entry == last_entry_) return false;
  last_entry_ = entry;
  HistEvent ev;
  state_->lib->history(state_->history, &ev, H_ENTER, entry.c_str());
  return true;
}

ssize_t LineEditor::fill(unsigned char* buffer, std::size_t capacity) {
  if (pending_pos_ == pending_.size()) {
    if (out_ != nullptr) out_->flush();
    // Without the editor the terminal is still read, as plain lines.
    if (!editing()) return ::read(fd_, buffer, capacity);
    // A Ctrl-C that came when nothing was running and nothing typed has
    // nothing to stop. A line that a command of a running line waits for
    // is part of that run, which a Ctrl-C stops.
    if (!for_command_) {
      interrupt_flag() = 0;
    } else if (interrupt_flag() != 0) {
      return 0;
    }
    int count = 0;
    const char* line = state_->lib->el_gets(state_->el, &count);
    if (line == nullptr || count <= 0) {
      if (count < 0) {
        const int err = errno;
        if (err == EINTR && interrupt_flag() != 0) {
          // Ctrl-C while typing: the line is dropped (the reader asks again,
          // and the flag is cleared then), and the next is typed on a line
          // of its own. The command that waited for it gets no line, and the
          // run stops before its next command.
          std::fputs("\n", state_->echo);
          std::fflush(state_->echo);
          if (for_command_) return 0;
        }
        errno = err;
        return -1;
      }
      // Ctrl-D at an empty line: the session ends on a line of its own,
      // so that what comes next (a shell's prompt) is not written after
      // the ^D the terminal echoed.
      std::fputs("\n", state_->echo);
      std::fflush(state_->echo);
      return 0;
    }
    pending_.assign(line, static_cast<std::size_t>(count));
    pending_pos_ = 0;
    std::string entry = pending_;
    while (!entry.empty() && (entry.back() == '\n' || entry.back() == '\r')) entry.pop_back();
    // Saved after each line: a session ended by a hang-up or a kill has
    // lost nothing.
    if (remember(entry)) history_file_->append(entry);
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
