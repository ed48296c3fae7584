// The buffered descriptor reader and the process's standard-input reader:
// both set themselves up at the first read, and must read the same bytes,
// in the same order, whichever call comes first.
#include "main/byte_reader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace kelvo {
namespace {

/// A pipe holding `bytes`, its writing end closed; the reading end is
/// returned (closed by the caller).
int pipe_with(const std::string& bytes) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const ssize_t n = ::write(fds[1], bytes.data(), bytes.size());
  ::close(fds[1]);
  if (n != static_cast<ssize_t>(bytes.size())) {
    ::close(fds[0]);
    return -1;
  }
  return fds[0];
}

/// An unlinked temporary file holding `bytes`, read from its start; for
/// inputs larger than a pipe holds.
int file_with(const std::string& bytes) {
  char name[] = "/tmp/kelvo-byte-reader-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) return -1;
  ::unlink(name);
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::lseek(fd, 0, SEEK_SET) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string drain(ByteReader& r) {
  std::string out;
  for (int b = r.next(); b >= 0; b = r.next()) out += static_cast<char>(b);
  return out;
}

TEST(ByteReader, NothingIsBufferedBeforeTheFirstReadAndEverythingAfter) {
  const int fd = pipe_with("abcdef");
  ASSERT_GE(fd, 0);
  ByteReader r(fd, 4);
  std::size_t count = 99;
  r.buffered(count);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(r.next(), 'a');
  const unsigned char* ahead = r.buffered(count);
  ASSERT_EQ(count, 3u);  // the rest of the first refill of 4
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ahead), count), "bcd");
  r.skip(2);
  EXPECT_EQ(drain(r), "def");
  EXPECT_EQ(r.next(), kBytesEnd);
  ::close(fd);
}

TEST(ByteReader, AReaderNeverReadAllocatesNothingAndABadDescriptorEndsAtOnce) {
  // A buffer this size cannot be allocated at all: only a reader that waits
  // for its first read can be made with it.
  ByteReader unused(-1, SIZE_MAX / 2);
  std::size_t count = 99;
  EXPECT_EQ(unused.buffered(count), nullptr);
  EXPECT_EQ(count, 0u);
  ByteReader closed(-1, 16);
  EXPECT_EQ(closed.next(), kBytesEnd);
}

// Standard input replaced by a pipe for the life of the fixture.
class StandardInputTest : public ::testing::Test {
 protected:
  void feed(const std::string& bytes) {
    saved_ = ::dup(0);
    const int fd = bytes.size() < 4096 ? pipe_with(bytes) : file_with(bytes);
    ASSERT_GE(saved_, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::dup2(fd, 0), 0);
    ::close(fd);
  }
  void TearDown() override {
    if (saved_ >= 0) {
      ::dup2(saved_, 0);
      ::close(saved_);
    }
  }
  int saved_ = -1;
};

TEST_F(StandardInputTest, ALineTakenFirstIsNotSeenByTheByteStream) {
  feed("1 2+\np\nrest");
  StandardInput in;
  std::string line;
  EXPECT_FALSE(in.read_line(line).has_value());
  EXPECT_EQ(line, "1 2+\n");
  EXPECT_EQ(in.bytes().next(), 'p');
  line.clear();
  EXPECT_FALSE(in.read_line(line).has_value());
  EXPECT_EQ(line, "\n");
  EXPECT_EQ(drain(in.bytes()), "rest");
}

TEST_F(StandardInputTest, TheByteStreamFirstLeavesTheRestForALine) {
  feed("ab\ncd");
  StandardInput in;
  EXPECT_EQ(in.bytes().next(), 'a');
  std::string line;
  EXPECT_FALSE(in.read_line(line).has_value());
  EXPECT_EQ(line, "b\n");
  line.clear();
  EXPECT_FALSE(in.read_line(line).has_value());  // the end, without a line feed
  EXPECT_EQ(line, "cd");
}

TEST_F(StandardInputTest, LongLinesCrossManyBuffersWhole) {
  // Lines of one buffer less a byte, exactly one, one more, and far more,
  // after a first byte taken by the byte stream (so that the buffer is out
  // of step with the lines).
  const std::size_t b = StandardInput::kBufferSize;
  std::string input = "x";
  std::vector<std::string> lines;
  for (const std::size_t n : {b - 1, b, b + 1, 100 * b + 7, std::size_t{1}}) {
    std::string line(n - 1, 'a');
    for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char>('a' + i % 26);
    line += '\n';
    lines.push_back(line);
    input += line;
  }
  input += "tail";
  feed(input);
  StandardInput in;
  EXPECT_EQ(in.bytes().next(), 'x');
  for (const std::string& want : lines) {
    std::string line;
    EXPECT_FALSE(in.read_line(line).has_value());
    EXPECT_EQ(line.size(), want.size());
    EXPECT_EQ(line, want);
  }
  std::string line;
  EXPECT_FALSE(in.read_line(line).has_value());
  EXPECT_EQ(line, "tail");  // the end of input without a line feed
}

TEST_F(StandardInputTest, DroppingTheRestOfALineStopsAfterItsLineFeed) {
  // The fast path (bytes already buffered) and the refill path (nothing
  // buffered yet), each ended by a line feed and by the end of input.
  const struct {
    const char* name;
    bool buffered_first;
    const char* input;
    const char* next_line;
  } cases[] = {
      {"buffered, then a line", true, "xyz rest of a long line\n2p\n", "2p\n"},
      {"refilled, then a line", false, "rest of a long line\n2p\n", "2p\n"},
      {"a bare line feed", false, "\n2p\n", "2p\n"},
      {"the end of input without a line feed", false, "rest", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    feed(c.input);
    StandardInput in;
    if (c.buffered_first) {
      ASSERT_EQ(in.bytes().next(), 'x');  // fills the buffer
    }
    EXPECT_FALSE(in.drop_rest_of_line().has_value());
    std::string line;
    EXPECT_FALSE(in.read_line(line).has_value());
    EXPECT_EQ(line, c.next_line);
    TearDown();
    saved_ = -1;
  }
}

}  // namespace
}  // namespace kelvo
