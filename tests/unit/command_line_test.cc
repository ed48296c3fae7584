/*
 * Checks how arguments become a CommandLine, how a program name is taken from a path, and that the
 * usage and version texts match stored ones. The scan table compares the action first, then the
 * inputs or the option where that action uses them, with E, F and S building the expected inputs.
 * The fixed texts are compared through golden, which fills in the placeholders of the stored text.
 */
#include "main/command_line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kelvo {
namespace {

using Args = std::vector<std::string>;
using Inputs = std::vector<InputSource>;
using A = CommandLine::Action;

InputSource E(std::string t) { return InputSource::expression(std::move(t)); }
InputSource F(std::string p) { return InputSource::file(std::move(p)); }
InputSource S() { return InputSource::standard_input(); }

struct ScanCase {
  Args args;
  A action;
  Inputs inputs;  // only compared for Run
  // The default lets rows for other actions leave this out.
  std::string option = {};
};

std::string describe(const Args& args) {
  std::string s;
  for (const auto& a : args) s += "[" + a + "] ";
  return s;
}

TEST(CommandLineScan, ArgumentsBecomeOrderedInputs) {
  // Inputs given by options keep their order, while plain operands wait until the scan ends: a -e
  // 2p b gives 2p, a, b. Words after -- are not held back, so a -- b gives b, then a. Without any
  // input, standard input is read. A lone - means standard input as an operand or after -f, but
  // names a file after -- or in --file=-. Unknown options, and long ones with an empty value,
  // count as file names. The first -h or -V decides the action, unless -e or -f took it as a
  // value.
  const ScanCase cases[] = {
      {{}, A::Run, {S()}},
      {{"--"}, A::Run, {S()}},
      {{"-e", "1p"}, A::Run, {E("1p")}},
      {{"-e", "-h"}, A::Run, {E("-h")}},
      {{"-f", "-e"}, A::Run, {F("-e")}},
      {{"-f", "-"}, A::Run, {S()}},
      {{"-"}, A::Run, {S()}},
      {{"-", "-"}, A::Run, {S(), S()}},
      {{"a", "-e", "2p", "b"}, A::Run, {E("2p"), F("a"), F("b")}},
      {{"a", "--", "b"}, A::Run, {F("b"), F("a")}},
      {{"--", "-"}, A::Run, {F("-")}},
      {{"--", "--", "-e", "-h"}, A::Run, {F("--"), F("-e"), F("-h")}},
      {{"--file=-"}, A::Run, {F("-")}},
      {{"--file=x.txt"}, A::Run, {F("x.txt")}},
      {{"--file="}, A::Run, {F("--file=")}},
      {{"--expression="}, A::Run, {F("--expression=")}},
      {{"--expression=="}, A::Run, {E("=")}},
      {{"--expression=a=b"}, A::Run, {E("a=b")}},
      {{"-e2p"}, A::Run, {F("-e2p")}},
      {{"--expression", "2p"}, A::Run, {F("--expression"), F("2p")}},
      {{"--file", "x"}, A::Run, {F("--file"), F("x")}},
      {{"-x", "-H", "--foo", "--versions"},
       A::Run,
       {F("-x"), F("-H"), F("--foo"), F("--versions")}},
      {{"-e", "12", "-e", "34p"}, A::Run, {E("12"), E("34p")}},
      {{"x", "-", "-f", "y", "--expression=3"}, A::Run, {F("y"), E("3"), F("x"), S()}},
      {{"-e", "1p", "-h"}, A::ShowUsage, {}},
      {{"-V", "-h"}, A::ShowVersion, {}},
      {{"-h", "-V"}, A::ShowUsage, {}},
      {{"--help"}, A::ShowUsage, {}},
      {{"--version", "-e"}, A::ShowVersion, {}},
      {{"-e"}, A::MissingValue, {}, "-e"},
      {{"-e", "1p", "-f"}, A::MissingValue, {}, "-f"},
      {{"-f", "-h"}, A::Run, {F("-h")}},
      {{"--", "-h", "-V"}, A::Run, {F("-h"), F("-V")}},
      {{"-e", "--", "x"}, A::Run, {E("--"), F("x")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.args));
    const CommandLine cl = scan_command_line(c.args);
    EXPECT_EQ(cl.action, c.action);
    if (c.action == A::Run) {
      EXPECT_EQ(cl.inputs, c.inputs);
    }
    if (c.action == A::MissingValue) {
      EXPECT_EQ(cl.option, c.option);
    }
  }
}

TEST(CommandLineScan, ExpressionsAreMadeValidUtf8) {
  // The literal is split because \xff followed by b would read as one longer hex escape. The stray
  // 0xFF and the lone lead byte 0xC3 each become EF BF BD, which is U+FFFD.
  const CommandLine cl = scan_command_line({"-e",
                                            "a\xff"
                                            "b",
                                            "--expression=\xc3"});
  ASSERT_EQ(cl.inputs.size(), 2u);
  EXPECT_EQ(cl.inputs[0].text,
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(cl.inputs[1].text, "\xEF\xBF\xBD");
  // A path keeps its bytes, so a file with such a name can still be opened.
  EXPECT_EQ(scan_command_line({"x\xff"}).inputs[0].text, "x\xff");
}

TEST(ProgramName, FinalComponentWithoutExtension) {
  // Trailing slashes and a final /. are passed over, but a final .. leaves no name. Just the last
  // extension goes, so calc.old.exe gives calc.old, and a leading dot does not start one.
  const struct {
    const char* path;
    std::optional<std::string> name;
  } cases[] = {
      {"kelvo", "kelvo"},
      {"/usr/local/bin/kelvo", "kelvo"},
      {"./calc.exe", "calc"},
      {"calc.old.exe", "calc.old"},
      {"calc.", "calc"},
      {".calc", ".calc"},
      {"dir/.calc.x", ".calc"},
      {"bin/calc/", "calc"},
      {"bin/calc/.", "calc"},
      {"bin//calc//", "calc"},
      {"a/../b", "b"},
      {"/", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"bin/..", std::nullopt},
      {"..", std::nullopt},
      {"x\xff.y", "x\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(program_name_from_path(c.path), c.name);
  }
}

// The golden text `name` with each {{key}} of `values` filled in.
std::string golden(const std::string& name,
                   const std::vector<std::pair<std::string, std::string>>& values) {
  std::ifstream in(std::string(KELVO_GOLDEN_DIR) + "/" + name, std::ios::binary);
  // A non-fatal check, since the ASSERT macros need a function that returns void.
  EXPECT_TRUE(in) << name;
  std::ostringstream read;
  read << in.rdbuf();
  std::string text = read.str();
  for (const auto& [key, value] : values) {
    const std::string placeholder = "{{" + key + "}}";
    // The search starts again at the front after a replacement, so a value holding its own
    // placeholder would loop for ever.
    for (std::size_t at; (at = text.find(placeholder)) != std::string::npos;) {
      text.replace(at, placeholder.size(), value);
    }
  }
  EXPECT_EQ(text.find("{{"), std::string::npos) << name << " holds a placeholder left open";
  return text;
}

TEST(FixedTexts, UsageIsTheGoldenOneWithTheProgramName) {
  for (const char* name : {"calc", "kelvo", ".calc"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(usage_text(name), golden("usage.txt", {{"program", name}}));
  }
}

TEST(FixedTexts, VersionIsTheGoldenOneWithTheBuildsVersion) {
  EXPECT_EQ(version_text(), golden("version.txt", {{"version", KELVO_PROJECT_VERSION}}));
}

}  // namespace
}  // namespace kelvo
