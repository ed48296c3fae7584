/*
 * Feeds byte strings, command text and files to the interpreter and checks the characters decoded,
 * the text written and the InputEnd returned. One table of byte strings runs through both a
 * TextBytes and a source that reveals one byte at a time, so decoding inside a buffer and across
 * refills has to agree. The fixture tests go through run_input instead, and the runs within one
 * test share an interpreter. Output passes through a writer, which is flushed before the sink's
 * text is read.
 */
#include "main/input_source.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "io/utf8.h"

namespace kelvo {
namespace {

/// The bytes of a text, each one its own buffer: every character of more
/// than one byte is cut by a refill.
class ByteByByte {
 public:
  explicit ByteByByte(std::string text) : text_(std::move(text)) {}
  // Reveals one more byte only once the shown ones are consumed, so repeated calls without a skip
  // return the same byte. For C3 A9 the first call gives 195, and 169 appears only after skip(1).
  // The cast keeps bytes from 0x80 up from turning negative.
  int peek() {
    if (pos_ == shown_ && pos_ < text_.size()) ++shown_;
    return pos_ < shown_ ? static_cast<unsigned char>(text_[pos_]) : kBytesEnd;
  }
  // Reveals nothing itself: the count is 0 until peek has shown a byte, then 1 until that byte is
  // skipped.
  const unsigned char* buffered(std::size_t& count) const {
    count = shown_ - pos_;
    return reinterpret_cast<const unsigned char*>(text_.data()) + pos_;
  }
  // n must not exceed the count from buffered; past that, pos_ would overtake shown_ and the
  // unsigned subtraction there would wrap.
  void skip(std::size_t n) { pos_ += n; }
  // peek returns only bytes or kBytesEnd, so this source never has a read failure to describe.
  const std::string& error_text() const { return text_; }

 private:
  std::string text_;
  std::size_t pos_ = 0;
  std::size_t shown_ = 0;
};
static_assert(ByteSource<ByteByByte>);

/// Decodes a whole byte string through the interpreter, as the characters of
/// an open string, up to the end or the first failure: "c:<code>" entries,
/// then "end" or "fail:<message>".
template <class Bytes>
std::vector<std::string> decode_all(const std::string& bytes) {
  StringSink sink;
  OutputWriter out{sink};
  State state{"calc", out};
  Interpreter interpreter{state};
  // The bracket stays open after this input ends, so the bytes evaluated next are collected as
  // string text instead of running as commands.
  TextBytes open("[");
  (void)interpreter.evaluate(open);
  Bytes in(bytes);
  const InputEnd end = interpreter.evaluate(in);
  std::vector<std::string> items;
  // Read after a failure too, since the characters before the bad sequence are still here: "a\xE2"
  // yields c:97 and then the fail entry.
  const std::string& text = interpreter.scanner().string_buffer();
  // utf8_decode moves i past each character, which is why the loop has no step of its own.
  for (std::size_t i = 0; i < text.size();) {
    items.push_back("c:" + std::to_string(static_cast<unsigned>(utf8_decode(text, i))));
  }
  out.flush();
  const std::string prefix = "calc: error reading from input: ";
  std::string said = sink.text();
  if (!end.failed) {
    // Output without a failure becomes an entry of its own, so an unexpected message breaks the
    // comparison instead of passing as "end".
    items.push_back(said.empty() ? "end" : "said:" + said);
  } else if (said.starts_with(prefix) && said.ends_with("\n")) {
    // The extra 1 drops the final newline, leaving only the message between prefix and line end.
    items.push_back("fail:" + said.substr(prefix.size(), said.size() - prefix.size() - 1));
  } else {
    items.push_back("wrong report:" + said);
  }
  return items;
}

using Items = std::vector<std::string>;

TEST(InputDecoding, DecodesAndReportsBadSequencesInAndAcrossBuffers) {
  // In a failure, the bracketed list holds the bytes taken for the character, while the count
  // covers only the part before the offending byte: E2 82 41 lists three bytes but counts 2. Input
  // ending early is "incomplete" only if the bytes so far could still be valid, so E2 alone is
  // incomplete and E2 41 is invalid.
  const struct {
    const char* name;
    std::string bytes;
    Items items;
  } cases[] = {
      {"empty", "", {"end"}},
      {"ascii", "a\n", {"c:97", "c:10", "end"}},
      {"two bytes", "\xC3\xA9", {"c:233", "end"}},
      {"three bytes", "\xE2\x82\xAC", {"c:8364", "end"}},
      {"four bytes", "\xF0\x9F\x98\x80", {"c:128512", "end"}},
      {"highest scalar", "\xF4\x8F\xBF\xBF", {"c:1114111", "end"}},
      {"bad second byte, both taken",
       "\xC3(x",
       {"fail:unable to parse [195, 40] as UTF-8: invalid utf-8 sequence of 1 bytes from index 0"}},
      {"three-byte start then ascii",
       "\xE2\x82\x41",
       {"fail:unable to parse [226, 130, 65] as UTF-8: invalid utf-8 sequence of 2 bytes from "
        "index 0"}},
      {"lone continuation",
       "\x80",
       {"fail:unable to parse [128] as UTF-8: invalid utf-8 sequence of 1 bytes from index 0"}},
      {"overlong",
       "\xC0\x80",
       {"fail:unable to parse [192, 128] as UTF-8: invalid utf-8 sequence of 1 bytes from index "
        "0"}},
      {"overlong three-byte",
       "\xE0\x80\x80",
       {"fail:unable to parse [224, 128, 128] as UTF-8: invalid utf-8 sequence of 1 bytes from "
        "index 0"}},
      {"surrogate",
       "\xED\xA0\x80",
       {"fail:unable to parse [237, 160, 128] as UTF-8: invalid utf-8 sequence of 1 bytes from "
        "index 0"}},
      {"above U+10FFFF",
       "\xF4\x90\x80\x80",
       {"fail:unable to parse [244, 144, 128, 128] as UTF-8: invalid utf-8 sequence of 1 bytes "
        "from index 0"}},
      {"four-byte lead that is never valid",
       "\xF5\x80\x80\x80",
       {"fail:unable to parse [245, 128, 128, 128] as UTF-8: invalid utf-8 sequence of 1 bytes "
        "from index 0"}},
      {"byte 0xFF takes one byte",
       "\xFF"
       "a",
       {"fail:unable to parse [255] as UTF-8: invalid utf-8 sequence of 1 bytes from index 0"}},
      {"truncated at the end",
       "a\xE2",
       {"c:97",
        "fail:unable to parse [226] as UTF-8: incomplete utf-8 byte sequence from index 0"}},
      {"two of four at the end",
       "\xF0\x9F",
       {"fail:unable to parse [240, 159] as UTF-8: incomplete utf-8 byte sequence from index 0"}},
      {"cut short but already invalid",
       "\xE2\x41",
       {"fail:unable to parse [226, 65] as UTF-8: invalid utf-8 sequence of 1 bytes from index 0"}},
      {"three valid of four then bad",
       "\xF0\x9F\x98\x41",
       {"fail:unable to parse [240, 159, 152, 65] as UTF-8: invalid utf-8 sequence of 3 bytes from "
        "index 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_all<TextBytes>(c.bytes), c.items);
    EXPECT_EQ(decode_all<ByteByByte>(c.bytes), c.items);
  }
}

class RunInputTest : public ::testing::Test {
 protected:
  InputEnd run(const InputSource& source) { return run_input(interpreter_, source, stdin_); }
  // Returns everything written since the test began, as nothing here empties the sink between
  // runs.
  std::string output() {
    out_.flush();
    return sink_.text();
  }

  // Each object is built on an earlier one, from sink to writer to state to interpreter, so the
  // declaration order has to stay.
  StringSink sink_;
  OutputWriter out_{sink_};
  State state_{"calc", out_};
  Interpreter interpreter_{state_};
  StandardInput stdin_;
};

TEST_F(RunInputTest, ErrorsAreReportedAndTheInputGoesOn) {
  const InputEnd end = run(InputSource::expression("]a[x]p"));
  EXPECT_EQ(end.outcome.kind, Outcome::Continue);
  // Errors of the language are no failure of the input.
  EXPECT_FALSE(end.failed);
  // The codes are octal: ']' is 93, or 0135, and 'a' is 97, or 0141.
  EXPECT_EQ(output(),
            "calc: ']' (0135) unimplemented\n"
            "calc: 'a' (0141) unimplemented\n"
            "x\n");
}

TEST_F(RunInputTest, MissingFileIsReportedWithItsQuotedPath) {
  const InputEnd end = run(InputSource::file("no/such/dir\\it's.txt"));
  EXPECT_EQ(end.outcome.kind, Outcome::Quit);
  EXPECT_TRUE(end.failed);
  // The path has one backslash and one apostrophe; the report puts a backslash before each, and
  // the literal here doubles those backslashes again.
  EXPECT_EQ(output(),
            "calc: File open failed on \"no/such/dir\\\\it\\'s.txt\": "
            "No such file or directory (os error 2)\n");
}

TEST_F(RunInputTest, BadBytesInAFileStopItAfterWhatCameBefore) {
  // A writable array, because mkstemp replaces the X's in place with the name it chose.
  char path[] = "/tmp/kelvo_input_testXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The p after the bad pair would print again if evaluation went on, so the single "ok" shows
  // that it stopped.
  const std::string bytes = "[ok]p\xC3(p";
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  const InputEnd end = run(InputSource::file(path));
  // EXPECT, unlike ASSERT, lets the test continue after a mismatch, so the temporary file is still
  // removed.
  EXPECT_EQ(end.outcome.kind, Outcome::Quit);
  EXPECT_TRUE(end.failed);
  std::remove(path);
  EXPECT_EQ(output(),
            "ok\n"
            "calc: error reading from input: unable to parse [195, 40] as UTF-8: "
            "invalid utf-8 sequence of 1 bytes from index 0\n");
}

TEST_F(RunInputTest, ADirectoryFailsOnRead) {
  // A directory can be opened for reading and fails only at the read, hence the reading error
  // instead of "File open failed".
  const InputEnd end = run(InputSource::file("/tmp"));
  EXPECT_EQ(end.outcome.kind, Outcome::Quit);
  EXPECT_TRUE(end.failed);
  EXPECT_EQ(output(), "calc: error reading from input: I/O error: Is a directory (os error 21)\n");
}

TEST_F(RunInputTest, ScannerStateCarriesFromOneInputToTheNext) {
  // An open string at the end of an input is no error: "ab" waits in the scanner until the next
  // run adds "c" and closes it.
  EXPECT_EQ(run(InputSource::expression("[ab")).outcome.kind, Outcome::Continue);
  EXPECT_EQ(run(InputSource::expression("c]p")).outcome.kind, Outcome::Continue);
  EXPECT_EQ(output(), "abc\n");
}

}  // namespace
}  // namespace kelvo
