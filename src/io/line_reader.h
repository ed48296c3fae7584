// The `?` command reads its line through this interface, so the front end can
// hand it the same buffered standard-input reader it reads programs from.
#ifndef KELVO_IO_LINE_READER_H_
#define KELVO_IO_LINE_READER_H_

#include <cstddef>
#include <optional>
#include <string>

namespace kelvo {

class LineReader {
 public:
  /// The longest line `?` runs, in bytes. Unlike a program, which is read
  /// as it runs, a line is kept whole and then run as a string, and the run
  /// holds it about four times over: at this size about half a gigabyte.
  /// A line written by a person or made by a tool (a number of tens of
  /// millions of digits) fits many times over, and an input without line
  /// feeds (a device, a binary file) is caught in well under a second.
  static constexpr std::size_t kMaxLineBytes = std::size_t{128} << 20;

  virtual ~LineReader() = default;
  /// Appends bytes up to and including the next line feed, or up to the end of
  /// input, to `line`. Returns the system's error text when a read fails; the
  /// bytes read before the failure stay in `line`. A reader may stop once
  /// `line` holds more than kMaxLineBytes, in the middle of the line: `?`
  /// refuses such a line and calls drop_rest_of_line.
  virtual std::optional<std::string> read_line(std::string& line) = 0;
  /// Reads the rest of a line that read_line left unfinished and keeps none
  /// of it; the error text when a read fails. A reader that always returns
  /// whole lines has nothing to drop.
  virtual std::optional<std::string> drop_rest_of_line() { return std::nullopt; }
};

}  // namespace kelvo

#endif  // KELVO_IO_LINE_READER_H_
