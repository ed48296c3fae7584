#include "main/command_line.h"

#include "io/utf8.h"
#include "io/version.h"

namespace kelvo {

namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

CommandLine scan_command_line(const std::vector<std::string>& args) {
  CommandLine result;
  std::vector<InputSource> option_inputs;
  std::vector<InputSource> positional_inputs;
  bool skip_next = false;
  bool options_ended = false;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (skip_next) {
      skip_next = false;
      continue;
    }
    if (options_ended) {
      option_inputs.push_back(InputSource::file(arg));
      continue;
    }
    const bool last = i + 1 == args.size();
    if (arg == "-V" || arg == "--version") {
      result.action = CommandLine::Action::ShowVersion;
      return result;
    }
    if (arg == "-h" || arg == "--help") {
      result.action = CommandLine::Action::ShowUsage;
      return result;
    }
    if (arg == "-e" || arg == "-f") {
      if (last) {
        result.action = CommandLine::Action::MissingValue;
        result.option = arg;
        return result;
      }
      const std::string& value = args[i + 1];
      if (arg == "-e") {
        option_inputs.push_back(InputSource::expression(to_valid_utf8(value)));
      } else if (value == "-") {
        option_inputs.push_back(InputSource::standard_input());
      } else {
        option_inputs.push_back(InputSource::file(value));
      }
      skip_next = true;
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg == "-") {
      positional_inputs.push_back(InputSource::standard_input());
      continue;
    }
    constexpr std::string_view kExpression = "--expression=";
    constexpr std::string_view kFile = "--file=";
    if (arg.size() > kExpression.size() && starts_with(arg, kExpression)) {
      option_inputs.push_back(
          InputSource::expression(to_valid_utf8(std::string_view(arg).substr(kExpression.size()))));
      continue;
    }
    if (arg.size() > kFile.size() && starts_with(arg, kFile)) {
      option_inputs.push_back(InputSource::file(arg.substr(kFile.size())));
      continue;
    }
    positional_inputs.push_back(InputSource::file(arg));
  }

  result.inputs = std::move(option_inputs);
  for (auto& p : positional_inputs) result.inputs.push_back(std::move(p));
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
