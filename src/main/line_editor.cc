#include "main/line_editor.h"

#include <dlfcn.h>
#include <histedit.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io/utf8.h"
#include "main/history_file.h"
#include "main/interrupt.h"
#include "main/stack_view.h"

namespace kelvo {

namespace {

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
  decltype(&::el_get) el_get = nullptr;
  decltype(&::el_line) el_line = nullptr;
  decltype(&::el_resize) el_resize = nullptr;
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
                    bind(h, "el_source", lib.el_source) && bind(h, "el_get", lib.el_get) &&
                    bind(h, "el_line", lib.el_line) && bind(h, "el_resize", lib.el_resize) &&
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
  /// The editor's prompt and right prompt for the line being read.
  std::string prompt;
  std::string beside;
  /// The terminal's width when the line was last drawn.
  std::size_t columns = 0;
};

namespace {

LineEditor::State* state_of(EditLine* el, const EditLibrary* lib) {
  void* data = nullptr;
  lib->el_get(el, EL_CLIENTDATA, &data);
  return static_cast<LineEditor::State*>(data);
}

// The prompt functions of one editor; the editing library is loaded once,
// so its functions are found through the one loaded.
char* prompt_of(EditLine* el) { return state_of(el, edit_library())->prompt.data(); }
char* beside_of(EditLine* el) { return state_of(el, edit_library())->beside.data(); }

std::size_t terminal_columns(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return 80;
  return ws.ws_col;
}

volatile std::sig_atomic_t resized = 0;

extern "C" void on_resize(int /*signal*/) {
  resized = 1;
  wake_from_signal();
}

// The columns from the start of the prompt to the cursor, tabs taken to
// the next multiple of eight as the editor draws them.
std::size_t cursor_offset(const LineEditor::State& s, const LineInfo& line) {
  std::size_t at = display_width(s.prompt);
  const std::string_view typed(line.buffer, static_cast<std::size_t>(line.cursor - line.buffer));
  for (std::size_t pos = 0; pos < typed.size();) {
    if (typed[pos] == '\t') {
      at = (at / 8 + 1) * 8;
      ++pos;
      continue;
    }
    const std::size_t from = pos;
    utf8_decode(typed, pos);
    at += display_width(typed.substr(from, pos - from));
  }
  return at;
}

// The window changed size: the line is drawn again at the new width, from
// the row it starts on. Terminals that rewrap their lines to the new width
// (most do) have the cursor as many rows below that start as the new width
// makes; the cursor goes up that far, the rest of the screen is cleared and
// the editor draws the prompt and the line anew.
void redraw_resized(LineEditor::State& s) {
  s.lib->el_resize(s.el);
  const std::size_t columns = terminal_columns(::fileno(s.in));
  const LineInfo* line = s.lib->el_line(s.el);
  const std::size_t offset = line == nullptr ? 0 : cursor_offset(s, *line);
  const std::size_t rows = offset / columns;
  std::string moves = "\r";
  if (rows > 0) moves += "\x1b[" + std::to_string(rows) + "A";
  moves += "\x1b[J";
  std::fputs(moves.c_str(), s.echo);
  std::fflush(s.echo);
  s.columns = columns;
  s.lib->el_set(s.el, EL_REFRESH);
}

// One key for the editor, read by the program itself so that no signal is
// missed: the wait is for the terminal and for the descriptor that every
// SIGINT and SIGWINCH handler of the front end writes to, so a Ctrl-C that
// came while the editor set the terminal up, or in any thread, ends the
// wait at once. 1 with the character, 0 at the end of input, -1 with errno
// (EINTR: Ctrl-C).
int read_key(EditLine* el, wchar_t* out) {
  LineEditor::State& s = *state_of(el, edit_library());
  const int fd = ::fileno(s.in);
  const int wake = wake_descriptor();
  unsigned char bytes[4];
  std::size_t have = 0;
  for (;;) {
    if (interrupt_flag() != 0) {
      errno = EINTR;
      return -1;
    }
    if (resized != 0) {
      resized = 0;
      redraw_resized(s);
    }
    pollfd waits[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    if (::poll(waits, wake < 0 ? 1 : 2, -1) < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (wake >= 0 && waits[1].revents != 0) wake_descriptor_drain();
    if (waits[0].revents == 0) continue;
    const ssize_t n = ::read(fd, bytes + have, 1);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return -1;
    }
    ++have;
    const std::size_t want = utf8_announced_length(bytes[0]);
    if (have < want && utf8_valid_prefix({reinterpret_cast<char*>(bytes), have}) == have) {
      continue;
    }
    const std::string_view got(reinterpret_cast<char*>(bytes), have);
    if (utf8_sequence_length(got) == have) {
      std::size_t pos = 0;
      *out = static_cast<wchar_t>(utf8_decode(got, pos));
      return 1;
    }
    // Not UTF-8: dropped, as the editor itself drops it, and the last byte
    // may begin the next character.
    const unsigned char last = bytes[have - 1];
    have = 0;
    if (utf8_announced_length(last) > 1) bytes[have++] = last;
  }
}

// For as long as it lives, a window size change while the line is edited
// reaches the key reader (the editor's own handler, which comes first,
// takes the new size and calls this one).
class ResizeWatch {
 public:
  ResizeWatch() {
    struct sigaction watching {};
    watching.sa_handler = on_resize;
    sigemptyset(&watching.sa_mask);
    installed_ = ::sigaction(SIGWINCH, &watching, &previous_) == 0;
  }
  ~ResizeWatch() {
    if (installed_) ::sigaction(SIGWINCH, &previous_, nullptr);
  }
  ResizeWatch(const ResizeWatch&) = delete;
  ResizeWatch& operator=(const ResizeWatch&) = delete;

 private:
  bool installed_ = false;
  struct sigaction previous_ {};
};

// The view is for a person at a terminal that can draw it: off when asked
// (KELVO_STACK_VIEW=off) and on a dumb terminal.
bool stack_view_wanted() {
  const char* setting = std::getenv("KELVO_STACK_VIEW");
  const char* term = std::getenv("TERM");
  if (setting != nullptr && std::strcmp(setting, "off") == 0) return false;
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

bool printable_line(std::string_view text) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return false;
  }
  return is_valid_utf8(text);
}

}  // namespace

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
  lib->el_set(state_->el, EL_CLIENTDATA, static_cast<void*>(state_));
  lib->el_set(state_->el, EL_EDITOR, "emacs");
  lib->el_set(state_->el, EL_PROMPT, prompt_of);
  lib->el_set(state_->el, EL_RPROMPT, beside_of);
  lib->el_set(state_->el, EL_HIST, lib->history, state_->history);
  lib->el_set(state_->el, EL_GETCFN, read_key);
  // A Tab typed or pasted is part of the line, a blank as in a file; there
  // is nothing to complete.
  lib->el_set(state_->el, EL_BIND, "^I", "ed-insert", nullptr);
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

// The prompt is what the output left on the terminal's line, taken out of
// the writer so that the editor draws it and never erases it; a text the
// editor could not measure (control characters, bytes that are not UTF-8),
// or output that is not this terminal, is delivered as it is. The stack
// view is asked for only where it can be seen.
void LineEditor::set_prompts() {
  state_->prompt.clear();
  state_->beside.clear();
  const bool terminal_out = ::isatty(1) != 0;
  if (out_ != nullptr) {
    if (terminal_out && sink_ != nullptr && sink_->at_line_start() &&
        printable_line(out_->buffered())) {
      state_->prompt = out_->take_buffered();
    } else {
      out_->flush();
    }
  }
  state_->columns = terminal_columns(fd_);
  if (view_ && terminal_out && stack_view_wanted()) {
    state_->beside = view_(std::min<std::size_t>(state_->columns / 3, 40));
  }
}

// Ctrl-C while typing: the line is dropped and left on the screen marked,
// as a shell does, and the next is typed on a line of its own.
void LineEditor::show_interrupted() {
  std::string mark;
  // The cursor goes past the rest of the line first, so that the mark
  // covers none of it.
  if (const LineInfo* line = state_->lib->el_line(state_->el)) {
    const std::string_view rest(line->cursor,
                                static_cast<std::size_t>(line->lastchar - line->cursor));
    if (printable_line(rest)) mark.assign(rest);
  }
  mark += "^C\n";
  std::fputs(mark.c_str(), state_->echo);
  std::fflush(state_->echo);
}

ssize_t LineEditor::edited_line() {
  // A Ctrl-C that came when nothing was running and nothing typed has
  // nothing to stop. A line that a command of a running line waits for
  // is part of that run, which a Ctrl-C stops. From here on, every Ctrl-C
  // counts: the key reader looks for it before it waits.
  if (!for_command_) {
    interrupt_flag() = 0;
    wake_descriptor_drain();
  } else if (interrupt_flag() != 0) {
    return 0;
  }
  set_prompts();
  int count = 0;
  const char* line = nullptr;
  {
    const ResizeWatch watch;
    line = state_->lib->el_gets(state_->el, &count);
  }
  // Whatever came of it, the terminal's line has ended.
  if (sink_ != nullptr) sink_->line_ended();
  if (line == nullptr || count <= 0) {
    if (count < 0) {
      const int err = errno;
      if (err == EINTR && interrupt_flag() != 0) {
        // The line is dropped (the reader asks again, and the flag is
        // cleared then). The command that waited for it gets no line, and
        // the run stops before its next command.
        show_interrupted();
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
  return 1;
}

ssize_t LineEditor::fill(unsigned char* buffer, std::size_t capacity) {
  if (pending_pos_ == pending_.size()) {
    // Without the editor the terminal is still read, as plain lines.
    if (!editing()) {
      if (out_ != nullptr) out_->flush();
      return ::read(fd_, buffer, capacity);
    }
    const ssize_t got = edited_line();
    if (got <= 0) return got;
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
