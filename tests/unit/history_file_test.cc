// Where the history of typed lines is kept, as the environment says, and
// what the history file does with whatever its path names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "main/history_file.h"

namespace kelvo {
namespace {

using Value = std::optional<std::string>;

// Checks history_place(), which turns three environment variables into a file, a base folder and a
// folder to make, and HistoryFile, which looks at such a place, loads its lines and appends to it.
// Tests that set variables save the old values first and put them back last, since the environment
// belongs to the whole process. The HistoryFile tests work on real files, links and locks in a
// temporary folder, then compare bytes and modes on disk with what is expected. Most build the
// place directly from a path; one goes through history_place() to cover both halves together.
void set_variable(const char* name, const Value& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

// Keeps unset (nullopt) apart from set but empty, which the cases treat differently for
// KELVO_HISTORY. The text is copied, because the pointer from getenv may not outlast a later
// setenv.
Value variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? Value() : Value(value);
}

TEST(HistoryPlace, FollowsTheEnvironment) {
  struct Case {
    const char* name;
    Value kelvo_history, xdg_state_home, home;
    std::string path;
    std::string base;    // the folder that must exist
    std::string folder;  // the one kelvo may make below it
  };
  const Value unset;
  const Case cases[] = {
      {"the default under HOME", unset, unset, "/home/u", "/home/u/.local/state/kelvo/history",
       "/home/u", "/home/u/.local/state/kelvo"},
      // XDG_STATE_HOME is made if missing: below HOME from HOME down,
      // elsewhere from the folder it is in.
      {"XDG_STATE_HOME before HOME", unset, "/srv/state", "/home/u", "/srv/state/kelvo/history",
       "/srv", "/srv/state/kelvo"},
      {"XDG_STATE_HOME without HOME", unset, "/state", unset, "/state/kelvo/history", "/",
       "/state/kelvo"},
      {"XDG_STATE_HOME below HOME", unset, "/home/u/.local/state/", "/home/u/",
       "/home/u/.local/state/kelvo/history", "/home/u", "/home/u/.local/state/kelvo"},
      {"XDG_STATE_HOME beside HOME, by a longer name", unset, "/home/u2/state", "/home/u",
       "/home/u2/state/kelvo/history", "/home/u2", "/home/u2/state/kelvo"},
      {"an empty XDG_STATE_HOME is passed over", unset, "", "/home/u",
       "/home/u/.local/state/kelvo/history", "/home/u", "/home/u/.local/state/kelvo"},
      {"a relative XDG_STATE_HOME is passed over", unset, "state", "/home/u",
       "/home/u/.local/state/kelvo/history", "/home/u", "/home/u/.local/state/kelvo"},
      {"KELVO_HISTORY names the file, and no folder is made for it", "/tmp/h", "/state", "/home/u",
       "/tmp/h", "", ""},
      {"a relative KELVO_HISTORY is taken as it is", "h.txt", unset, unset, "h.txt", "", ""},
      {"an empty KELVO_HISTORY turns history off", "", "/state", "/home/u", "", "", ""},
      {"KELVO_HISTORY=/dev/null turns history off", "/dev/null", unset, "/home/u", "", "", ""},
      {"neither HOME nor XDG_STATE_HOME: no history", unset, unset, unset, "", "", ""},
      {"an empty HOME: no history", unset, unset, "", "", "", ""},
  };
  // Copied before the loop overwrites the variables; the restoring lines after it rely on this
  // order of indexes.
  const Value saved[] = {variable("KELVO_HISTORY"), variable("XDG_STATE_HOME"), variable("HOME")};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_variable("KELVO_HISTORY", c.kelvo_history);
    set_variable("XDG_STATE_HOME", c.xdg_state_home);
    set_variable("HOME", c.home);
    // Takes no arguments and reads the environment, so all three variables must be set before this
    // call, including those a case wants unset.
    const HistoryPlace place = history_place();
    EXPECT_EQ(place.file, c.path);
    EXPECT_EQ(place.base, c.base);
    EXPECT_EQ(place.folder, c.folder);
  }
  set_variable("KELVO_HISTORY", saved[0]);
  set_variable("XDG_STATE_HOME", saved[1]);
  set_variable("HOME", saved[2]);
}

// Each test has a folder of its own, removed with what is in it.
class HistoryFileTest : public ::testing::Test {
 protected:
  // mkdtemp writes the unique name over the six X's in place, so it needs the string's own buffer,
  // and dir_ is taken only after it has succeeded.
  void SetUp() override {
    std::string name = ::testing::TempDir() + "kelvo-history-XXXXXX";
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    const std::string command = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  std::string at(const std::string& name) const { return dir_ + "/" + name; }
  // With base and folder empty, the place has the same form that history_place() gives for a path
  // from KELVO_HISTORY: a file and no folder to make.
  static HistoryFile named(const std::string& path) {
    return HistoryFile(HistoryPlace{path, {}, {}});
  }

  std::string dir_;
};

// The temporary stream is closed, and so flushed, at the end of its statement, before chmod. The
// explicit chmod gives the exact mode whatever the umask, and also when the file already existed.
// A failed ASSERT leaves only this helper, not the test that called it.
void write_file(const std::string& path, const std::string& text, mode_t mode = 0600) {
  std::ofstream(path, std::ios::binary) << text;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Binary, so NUL bytes and newlines come back unchanged. A missing file gives an empty string,
// just as an empty one does.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// lstat does not follow a link, so a symlink reports itself. The result holds the type bits too:
// callers use S_ISREG or S_ISLNK on it, or mask with 07777 for the permissions alone.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0);
  return st.st_mode;
}

TEST_F(HistoryFileTest, LooksAtWhatThePathNames) {
  write_file(at("plain"), "1p\n2p\n");
  write_file(at("read-only"), "3p\n", 0444);
  ASSERT_EQ(::mkdir(at("folder").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("plain", at("link").c_str()), 0);
  ASSERT_EQ(::symlink("nothing", at("dangling").c_str()), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = at("socket");
  // sun_path is a fixed array, so a long temporary folder name must fail here rather than overrun
  // it; the strict comparison leaves room for the terminating NUL copied below.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  // Binding is what creates the socket's entry in the folder; nothing needs to listen on it.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Stand-ins for /dev/null and /dev/zero; making them needs privilege.
  const bool devices = ::mknod(at("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                       ::mknod(at("zero").c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;

  struct Case {
    const char* name;
    bool readable, writable;
    const char* warning;  // after the quoted path; null for none
    std::vector<std::string> lines;
  };
  const char* const not_a_file = "is not a regular file";
  // A missing file is writable but not readable, since the first append may create it. A link
  // counts as what it leads to, so one to a plain file works and one to nothing turns history off
  // with a warning of its own.
  std::vector<Case> cases = {
      {"plain", true, true, nullptr, {"1p", "2p"}},
      {"missing", false, true, nullptr, {}},
      {"link", true, true, nullptr, {"1p", "2p"}},
      {"folder", false, false, not_a_file, {}},
      {"fifo", false, false, not_a_file, {}},
      {"socket", false, false, not_a_file, {}},
      {"dangling", false, false, "is a link to no file", {}},
  };
  // Root may write any file, but one with no write permission at all is
  // still left as it is.
  cases.push_back({"read-only", true, false, nullptr, {"3p"}});
  // Both nodes are character devices, yet the null device turns history off silently and the zero
  // device gives a warning. The path here is not /dev/null, so the device itself has to be
  // recognised, not its name.
  if (devices) {
    cases.push_back({"null", false, false, nullptr, {}});
    cases.push_back({"zero", false, false, not_a_file, {}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryFile file = named(at(c.name));
    EXPECT_EQ(file.readable(), c.readable);
    EXPECT_EQ(file.writable(), c.writable);
    if (c.warning == nullptr) {
      EXPECT_EQ(file.warning(), "");
    } else {
      EXPECT_EQ(file.warning(), "kelvo: history off: \"" + at(c.name) + "\" " + c.warning);
    }
    EXPECT_EQ(file.load(), c.lines);
    // Whatever it is, a line added leaves anything but a file it may write
    // as it was.
    if (c.writable) continue;
    // Taken before the append, so that a change of type or of permissions shows afterwards.
    const mode_t before = mode_of(at(c.name));
    // Only a regular file is read: opening the fifo would wait for a writer, and the zero device
    // has no end.
    const std::string text = S_ISREG(before) ? read_file(at(c.name)) : std::string();
    file.append("9p");
    EXPECT_EQ(mode_of(at(c.name)), before);
    if (S_ISREG(before)) {
      EXPECT_EQ(read_file(at(c.name)), text);
    }
  }
  ::close(sock);
  // Skipping returns from the test, so it comes last, after the other kinds have been checked and
  // the socket closed.
  if (!devices) GTEST_SKIP() << "no stand-in device nodes: mknod needs privilege";
}

TEST_F(HistoryFileTest, ALinkStaysAndItsTargetIsReplacedWithItsMode) {
  ASSERT_EQ(::mkdir(at("real").c_str(), 0700), 0);
  write_file(at("real/history"), "1p\n", 0640);
  // A relative target is resolved from the link's own folder, here dir_, and not from the working
  // directory.
  ASSERT_EQ(::symlink("real/history", at("link").c_str()), 0);
  HistoryFile file = named(at("link"));
  file.append("2p");
  // A save that put its new file at the link's path would leave a regular file here and the target
  // unchanged.
  EXPECT_TRUE(S_ISLNK(mode_of(at("link"))));
  EXPECT_EQ(read_file(at("real/history")), "1p\n2p\n");
  // 0640 differs from the 0600 a new history file gets, so a match shows that the mode was carried
  // over.
  EXPECT_EQ(mode_of(at("real/history")) & 07777, 0640u);
  // Nothing else is left beside the target or the link.
  EXPECT_EQ(std::system(("test $(ls -A '" + dir_ + "/real' | wc -l) -eq 1").c_str()), 0);
}

// Both objects exist before either appends, so each save has to start from the file as it is then.
// If second wrote from what it saw at the start, its b0 would follow "old" directly and a0 would
// be lost.
TEST_F(HistoryFileTest, SessionsAtOnceKeepEachOthersLines) {
  write_file(at("h"), "old\n");
  HistoryFile first = named(at("h"));
  HistoryFile second = named(at("h"));
  for (const char* i : {"0", "1", "2"}) {
    first.append(std::string("a").append(i));
    second.append(std::string("b").append(i));
  }
  // The same line twice in a row is kept once, whichever session typed it.
  first.append("same");
  second.append("same");
  EXPECT_EQ(read_file(at("h")), "old\na0\nb0\na1\nb1\na2\nb2\nsame\n");
}

TEST_F(HistoryFileTest, ALockHeldOnAndOnDelaysTheLinesAndStopsNothing) {
  write_file(at("h"), "old\n");
  // flock belongs to the open file description, so this separate open conflicts with HistoryFile's
  // lock even within one process. Closing it releases the lock.
  const int holder = ::open(at("h").c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  HistoryFile file = named(at("h"));
  file.append("1p");  // gives up, and keeps the line
  EXPECT_EQ(read_file(at("h")), "old\n");
  ::close(holder);
  // This append gets the lock and writes the waiting 1p before 2p, so the order of typing is kept.
  file.append("2p");
  EXPECT_EQ(read_file(at("h")), "old\n1p\n2p\n");
}

TEST_F(HistoryFileTest, KeepsTheNewestLinesWithinTheBounds) {
  // More lines than kept, and a file larger than is read: only the newest
  // are read, and a line cut by where reading starts is not one of them.
  std::string text;
  for (int i = 0; text.size() < HistoryFile::kBytes + 5000; ++i) {
    text += std::string(1500, 'x') + std::to_string(i) + "\n";
  }
  for (int i = 0; i < 1500; ++i) text += std::to_string(i) + "p\n";
  write_file(at("big"), text);
  HistoryFile file = named(at("big"));
  const std::vector<std::string> lines = file.load();
  ASSERT_EQ(lines.size(), HistoryFile::kLines);
  EXPECT_EQ(lines.front(), "500p");
  EXPECT_EQ(lines.back(), "1499p");
  file.append("new");
  const std::string saved = read_file(at("big"));
  EXPECT_LE(saved.size(), HistoryFile::kBytes);
  // One line more than the bound pushes out the oldest: 500p goes, and 501p to 1499p with "new"
  // make 1000 again.
  EXPECT_EQ(saved.compare(0, 5, "501p\n"), 0);
  EXPECT_EQ(saved.substr(saved.size() - 10), "1499p\nnew\n");
  // Long lines: the bound in bytes keeps fewer.
  std::string wide;
  for (int i = 0; i < 1000; ++i) wide += std::to_string(i) + std::string(2000, 'w') + "\n";
  write_file(at("wide"), wide);
  HistoryFile wide_file = named(at("wide"));
  const std::vector<std::string> wide_lines = wide_file.load();
  ASSERT_FALSE(wide_lines.empty());
  // A line here is at most 3 digits, 2000 letters and a newline, 2004 bytes, so the count may pass
  // the byte bound by less than one such line.
  EXPECT_LT(wide_lines.size() * 2004, HistoryFile::kBytes + 2004);
  EXPECT_EQ(wide_lines.back(), "999" + std::string(2000, 'w'));
}

TEST_F(HistoryFileTest, MakesOnlyItsOwnFoldersBelowAnExistingBase) {
  const std::string home = at("home");
  ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
  const std::string folder = home + "/.local/state/kelvo";
  HistoryFile file(HistoryPlace{folder + "/history", home, folder});
  file.append("1p");
  EXPECT_EQ(read_file(folder + "/history"), "1p\n");
  for (const std::string& made : {home + "/.local", home + "/.local/state", folder}) {
    // The base was made with 0755, so 0700 on these three shows they were made private rather than
    // like their parent.
    EXPECT_EQ(mode_of(made) & 07777, 0700u) << made;
  }
  EXPECT_EQ(mode_of(folder + "/history") & 07777, 0600u);
  // A base that does not exist: nothing is made, nothing is kept.
  const std::string gone = at("gone/x");
  HistoryFile none(
      HistoryPlace{gone + "/.local/state/kelvo/history", gone, gone + "/.local/state/kelvo"});
  EXPECT_FALSE(none.writable());
  none.append("1p");
  // Checks the topmost missing folder: if that was not made, nothing below it was either.
  EXPECT_NE(::access(at("gone").c_str(), F_OK), 0);
}

TEST_F(HistoryFileTest, MakesAMissingStateFolderBelowItsBase) {
  const std::string home = at("home");
  ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
  const Value saved[] = {variable("KELVO_HISTORY"), variable("XDG_STATE_HOME"), variable("HOME")};
  // KELVO_HISTORY would win over both other variables, so it must be out of the way.
  set_variable("KELVO_HISTORY", std::nullopt);
  struct Case {
    std::string state_home;
    std::string home;
    std::vector<std::string> made;  // each private to the user
  };
  // In the first case the base is HOME, so .local and state are both made. In the second the state
  // folder lies outside HOME, its base is the existing test folder, and only the one folder is
  // missing.
  const Case cases[] = {
      {home + "/.local/state", home, {home + "/.local", home + "/.local/state"}},
      {at("elsewhere"), home, {at("elsewhere")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state_home);
    set_variable("XDG_STATE_HOME", c.state_home);
    set_variable("HOME", c.home);
    HistoryFile file(history_place());
    file.append("1p");
    EXPECT_EQ(read_file(c.state_home + "/kelvo/history"), "1p\n");
    for (const std::string& made : c.made) EXPECT_EQ(mode_of(made) & 07777, 0700u) << made;
  }
  // Never HOME itself, nor a folder the state folder is in elsewhere.
  set_variable("HOME", at("no-home"));
  set_variable("XDG_STATE_HOME", at("no-home/state"));
  HistoryFile below_missing_home(history_place());
  below_missing_home.append("1p");
  // HOME is still no-home, so this state folder is not below it and its base is no-parent, which
  // does not exist either.
  set_variable("XDG_STATE_HOME", at("no-parent/state"));
  HistoryFile below_missing_parent(history_place());
  below_missing_parent.append("1p");
  EXPECT_NE(::access(at("no-home").c_str(), F_OK), 0);
  EXPECT_NE(::access(at("no-parent").c_str(), F_OK), 0);
  set_variable("KELVO_HISTORY", saved[0]);
  set_variable("XDG_STATE_HOME", saved[1]);
  set_variable("HOME", saved[2]);
}

TEST_F(HistoryFileTest, ALineTooLongForTheFileIsLeftOutAndTheRestKept) {
  std::string lines;
  for (int i = 0; i < 500; ++i) lines += std::to_string(i) + "p\n";
  write_file(at("h"), lines);
  HistoryFile file = named(at("h"));
  // With its newline this line is one byte over kBytes, so it could not fit even alone. It must
  // not push out the 500 short lines, nor wait to be written with the next append.
  file.append(std::string(HistoryFile::kBytes, '1'));
  EXPECT_EQ(read_file(at("h")), lines);
  file.append("[after]p");
  EXPECT_EQ(read_file(at("h")), lines + "[after]p\n");
  // Written by another session, such a line is passed over too.
  write_file(at("h"), lines + std::string(HistoryFile::kBytes + 5, '2') + "\n");
  named(at("h")).append("[next]p");
  // "[next]p" and its newline are 8 bytes.
  EXPECT_EQ(read_file(at("h")).substr(read_file(at("h")).size() - 8), "[next]p\n");
  EXPECT_NE(named(at("h")).load().size(), 0u);
}

TEST_F(HistoryFileTest, LinesThatCannotBeShownAreNotRecalledAndStayInTheFile) {
  // The length is given because the text holds a NUL, where a plain C string would end: 3 + 5 + 3
  // + 7 + 6 = 24 bytes. The byte ff is not valid UTF-8, while c3 a9 is one valid character.
  const std::string text = std::string("1p\n[\xff]p\n2p\n[a\0b]p\n[\xc3\xa9]p\n", 24);
  write_file(at("h"), text);
  HistoryFile file = named(at("h"));
  EXPECT_EQ(file.load(), (std::vector<std::string>{"1p", "2p", "[\xc3\xa9]p"}));
  file.append("3p");
  // The save keeps the file's own bytes; writing back only what load() returned would drop the two
  // hidden lines.
  EXPECT_EQ(read_file(at("h")), text + "3p\n");
}

// Replacing a file that has a second hard link would part the names: one would get the new lines
// and the other keep the old. So such a file is refused, also when reached through a symlink.
TEST_F(HistoryFileTest, AFileWithOtherNamesTurnsHistoryOff) {
  write_file(at("h"), "1p\n");
  ASSERT_EQ(::link(at("h").c_str(), at("other").c_str()), 0);
  ASSERT_EQ(::symlink("h", at("link").c_str()), 0);
  for (const std::string& name : {at("h"), at("link")}) {
    SCOPED_TRACE(name);
    HistoryFile file = named(name);
    EXPECT_FALSE(file.readable());
    EXPECT_FALSE(file.writable());
    EXPECT_NE(file.warning().find("has other names"), std::string::npos) << file.warning();
    file.append("2p");
  }
  struct stat one {
  }, other{};
  ASSERT_EQ(::stat(at("h").c_str(), &one), 0);
  ASSERT_EQ(::stat(at("other").c_str(), &other), 0);
  // The same inode shows that both names still lead to one file.
  EXPECT_EQ(one.st_ino, other.st_ino);
  EXPECT_EQ(read_file(at("other")), "1p\n");
  // A link made after the file was looked at: the save leaves it alone.
  write_file(at("later"), "1p\n");
  HistoryFile later = named(at("later"));
  // The link count was one when the object was made, so only a fresh look at the time of the
  // append can notice this name.
  ASSERT_EQ(::link(at("later").c_str(), at("later-too").c_str()), 0);
  later.append("2p");
  EXPECT_EQ(read_file(at("later-too")), "1p\n");
  EXPECT_EQ(read_file(at("later")), "1p\n");
}

}  // namespace
}  // namespace kelvo
