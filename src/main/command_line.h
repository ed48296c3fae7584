// The command-line scan, the program name and the front end's fixed texts.
#ifndef KELVO_MAIN_COMMAND_LINE_H_
#define KELVO_MAIN_COMMAND_LINE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

struct InputSource {
  enum class Kind { Expression, File, StandardInput };
  Kind kind;
  /// The expression's text (valid UTF-8) or the file's path (raw bytes).
  std::string text;

  static InputSource expression(std::string t) { return {Kind::Expression, std::move(t)}; }
  static InputSource file(std::string path) { return {Kind::File, std::move(path)}; }
  static InputSource standard_input() { return {Kind::StandardInput, {}}; }
  bool operator==(const InputSource&) const = default;
};

struct CommandLine {
  enum class Action {
    Run,           // evaluate `inputs`
    ShowVersion,   // -V, --version
    ShowUsage,     // -h, --help
    MissingValue,  // -e or -f as the last argument; `option` names it
  };
  Action action = Action::Run;
  std::vector<InputSource> inputs;
  std::string option;
};

/// Scans the arguments after the invocation path. When the action is Run,
/// `inputs` holds the option inputs, then the positional ones, and is never
/// empty (standard input when nothing was named).
CommandLine scan_command_line(const std::vector<std::string>& args);

/// The program name for an invocation path: its last component that is a
/// name, without its extension; none for a path with no such component.
std::optional<std::string> program_name_from_path(std::string_view path);

std::string usage_text(std::string_view program_name);
std::string version_text();

}  // namespace kelvo

#endif  // KELVO_MAIN_COMMAND_LINE_H_
