// What one character or one macro run asks of its caller.
#ifndef KELVO_LIB_OUTCOME_H_
#define KELVO_LIB_OUTCOME_H_

#include <cstdint>
#include <utility>

#include "lib/value.h"

namespace kelvo {

struct Outcome {
  enum Kind : std::uint8_t { Continue, RunMacro, Quit, QuitLevels };

  Kind kind = Continue;
  /// RunMacro made by `?` for the line it read: always run as a nested run
  /// (never a tail replacement), and a QuitLevels leaving it loses one level.
  bool from_line = false;
  /// Level count of Quit and QuitLevels.
  std::uint32_t levels = 0;
  /// The text of RunMacro.
  SharedText macro;

  static Outcome run_macro(SharedText text) {
    Outcome o;
    o.kind = RunMacro;
    o.macro = std::move(text);
    return o;
  }
  static Outcome run_line(SharedText text) {
    Outcome o = run_macro(std::move(text));
    o.from_line = true;
    return o;
  }
  static Outcome quit(std::uint32_t levels) {
    Outcome o;
    o.kind = Quit;
    o.levels = levels;
    return o;
  }
  static Outcome quit_levels(std::uint32_t levels) {
    Outcome o;
    o.kind = QuitLevels;
    o.levels = levels;
    return o;
  }
};

}  // namespace kelvo

#endif  // KELVO_LIB_OUTCOME_H_
