// Ctrl-C at a terminal: SIGINT raises the interpreter's stop word, which it
// looks at between commands, instead of ending the program.
#ifndef KELVO_MAIN_INTERRUPT_H_
#define KELVO_MAIN_INTERRUPT_H_

#include <csignal>

#include "engine/interpreter.h"

namespace kelvo {

/// Set by the SIGINT handler while an InterruptCatcher lives; cleared by
/// whoever acts on it (the interpreter, or the line editor when it drops the
/// line being typed).
StopFlag& interrupt_flag();

/// A descriptor that becomes readable when a signal handler of the front
/// end (SIGINT, or a window size change while a line is edited) has run
/// since wake_descriptor_drain(): a reader that waits for its input and for
/// this descriptor at once never misses a signal, whichever thread took it
/// and whenever it came. -1 when no pipe could be made.
int wake_descriptor();
void wake_descriptor_drain();
/// For a signal handler: makes wake_descriptor() readable (async-signal-safe).
void wake_from_signal();

/// For as long as it lives, SIGINT sets interrupt_flag() and the interpreter
/// stops at its next command boundary; the signal's previous action is put
/// back afterwards, so outside a terminal session Ctrl-C ends the program as
/// scripts expect. A SIGINT ignored when the catcher starts (a background job
/// of a shell without job control) stays ignored.
class InterruptCatcher {
 public:
  explicit InterruptCatcher(Interpreter& interpreter);
  ~InterruptCatcher();
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;

 private:
  Interpreter& interpreter_;
  bool installed_ = false;
  struct sigaction previous_ {};
};

}  // namespace kelvo

#endif  // KELVO_MAIN_INTERRUPT_H_
