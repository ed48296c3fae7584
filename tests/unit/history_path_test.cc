// Where the history of typed lines is kept, as the environment says.
#include "main/line_editor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kelvo {
namespace {

using Value = std::optional<std::string>;

// Sets the three variables for each case and checks both results of history_path(): the returned
// path and, through an optional pointer, the folder that may be made. The old values are saved
// before the first case and restored after the last, because other tests share the process's
// environment.
void set_variable(const char* name, const Value& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

// An unset variable gives nullopt and an empty one an empty string; the KELVO_HISTORY cases depend
// on the difference.
Value variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? Value() : Value(value);
}

TEST(HistoryPath, FollowsTheEnvironment) {
  struct Case {
    const char* name;
    Value kelvo_history, xdg_state_home, home;
    std::string path;
    std::string folder;  // the one kelvo may make
  };
  const Value unset;
  const Case cases[] = {
      {"the default under HOME", unset, unset, "/home/u", "/home/u/.local/state/kelvo/history",
       "/home/u/.local/state/kelvo"},
      {"XDG_STATE_HOME before HOME", unset, "/state", "/home/u", "/state/kelvo/history",
       "/state/kelvo"},
      {"XDG_STATE_HOME without HOME", unset, "/state", unset, "/state/kelvo/history",
       "/state/kelvo"},
      {"an empty XDG_STATE_HOME is passed over", unset, "", "/home/u",
       "/home/u/.local/state/kelvo/history", "/home/u/.local/state/kelvo"},
      {"a relative XDG_STATE_HOME is passed over", unset, "state", "/home/u",
       "/home/u/.local/state/kelvo/history", "/home/u/.local/state/kelvo"},
      {"KELVO_HISTORY names the file, and no folder is made for it", "/tmp/h", "/state", "/home/u",
       "/tmp/h", ""},
      {"a relative KELVO_HISTORY is taken as it is", "h.txt", unset, unset, "h.txt", ""},
      {"an empty KELVO_HISTORY turns history off", "", "/state", "/home/u", "", ""},
      {"neither HOME nor XDG_STATE_HOME: no history", unset, unset, unset, "", ""},
      {"an empty HOME: no history", unset, unset, "", "", ""},
  };
  // The restoring lines at the end use these by index, in this order.
  const Value saved[] = {variable("KELVO_HISTORY"), variable("XDG_STATE_HOME"), variable("HOME")};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_variable("KELVO_HISTORY", c.kelvo_history);
    set_variable("XDG_STATE_HOME", c.xdg_state_home);
    set_variable("HOME", c.home);
    // Starts with text no case expects, so a case with an empty folder passes only if
    // history_path() overwrites what was there.
    std::string folder = "left from before";
    EXPECT_EQ(history_path(&folder), c.path);
    EXPECT_EQ(folder, c.folder);
    // A caller that does not want the folder may pass null and gets the same path.
    EXPECT_EQ(history_path(nullptr), c.path);
  }
  set_variable("KELVO_HISTORY", saved[0]);
  set_variable("XDG_STATE_HOME", saved[1]);
  set_variable("HOME", saved[2]);
}

}  // namespace
}  // namespace kelvo
