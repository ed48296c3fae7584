#include "main/command_line.h"

#include "io/utf8.h"
#include "io/version.h"

namespace kelvo {

namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The inputs named so far, in the two lists that are joined at the end.
struct NamedInputs {
  std::vector<InputSource> options;
  std::vector<InputSource> positional;
};

// What `arg` asks of the scan as a whole: to end it at once (-V, -h, or
// -e or -f with no value after it), or Run to go on.
CommandLine::Action action_of(const std::string& arg, bool last) {
  if (arg == "-V" || arg == "--version") return CommandLine::Action::ShowVersion;
  if (arg == "-h" || arg == "--help") return CommandLine::Action::ShowUsage;
  if ((arg == "-e" || arg == "-f") && last) return CommandLine::Action::MissingValue;
  return CommandLine::Action::Run;
}

// -e or -f with the argument after it, whatever that looks like.
void take_option_value(const std::string& option, const std::string& value, NamedInputs& in) {
  if (option == "-e") {
    in.options.push_back(InputSource::expression(to_valid_utf8(value)));
  } else if (value == "-") {
    in.options.push_back(InputSource::standard_input());
  } else {
    in.options.push_back(InputSource::file(value));
  }
}

// Any other argument: an expression or a file with its value after "=",
// or else the name of a file.
void take_operand(const std::string& arg, NamedInputs& in) {
  constexpr std::string_view kExpression = "--expression=";
  constexpr std::string_view kFile = "--file=";
  if (arg.size() > kExpression.size() && starts_with(arg, kExpression)) {
    in.options.push_back(
        InputSource::expression(to_valid_utf8(std::string_view(arg).substr(kExpression.size()))));
  } else if (arg.size() > kFile.size() && starts_with(arg, kFile)) {
    in.options.push_back(InputSource::file(arg.substr(kFile.size())));
  } else {
    in.positional.push_back(InputSource::file(arg));
  }
}

}  // namespace

CommandLine scan_command_line(const std::vector<std::string>& args) {
  CommandLine result;
  NamedInputs in;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended) {
      in.options.push_back(InputSource::file(arg));
      continue;
    }
    result.action = action_of(arg, i + 1 == args.size());
    if (result.action != CommandLine::Action::Run) {
      if (result.action == CommandLine::Action::MissingValue) result.option = arg;
      return result;
    }
    if (arg == "-e" || arg == "-f") {
      take_option_value(arg, args[++i], in);  // the value is not scanned itself
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "-") {
      in.positional.push_back(InputSource::standard_input());
    } else {
      take_operand(arg, in);
    }
  }

  result.inputs = std::move(in.options);
  for (auto& p : in.positional) result.inputs.push_back(std::move(p));
  if (result.inputs.empty()) result.inputs.push_back(InputSource::standard_input());
  return result;
}

std::optional<std::string> program_name_from_path(std::string_view path) {
  // The last component that is a name: trailing separators and "." do not
  // count, and a path ending in ".." names nothing.
  std::string_view last;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    std::size_t j = i;
    while (j < path.size() && path[j] != '/') ++j;
    const std::string_view component = path.substr(i, j - i);
    if (!component.empty() && component != ".") last = component;
    i = j;
  }
  if (last.empty() || last == "..") return std::nullopt;
  // Drop the extension: the part from the last "." unless that is the first
  // character (".calc" stays whole, "calc." gives "calc").
  const std::size_t dot = last.rfind('.');
  if (dot != std::string_view::npos && dot != 0) last = last.substr(0, dot);
  return to_valid_utf8(last);
}

std::string usage_text(std::string_view program_name) {
  std::string s = "usage: ";
  s += program_name;
  s += " [options] [file ...]\n";
  s += "options:\n"
       "  -e EXPR | --expression=EXPR     evaluate expression\n"
       "  -f FILE | --file=FILE           evaluate contents of file\n"
       "  -h | --help                     display this help and exit\n"
       "  -V | --version                  output version information and exit\n"
       "\n"
       "Expressions from command line options are processed first, in order, followed\n"
       "by any remaining files listed. A file name of '-' means to read from standard\n"
       "input. An argument of '--' disables further command line option processing and\n"
       "all subsequent arguments are interpreted as file names. If no inputs are given,\n"
       "input will be taken from standard input.\n";
  return s;
}

std::string version_text() {
  std::string s = "kelvo version ";
  s += kVersionText;
  s += "\nWritten by the kelvo developers; free software under the MIT licence.\n";
  return s;
}

}  // namespace kelvo
