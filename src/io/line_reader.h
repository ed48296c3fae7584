// The `?` command reads its line through this interface, so the front end can
// hand it the same buffered standard-input reader it reads programs from.
#ifndef KELVO_IO_LINE_READER_H_
#define KELVO_IO_LINE_READER_H_

#include <optional>
#include <string>

namespace kelvo {

class LineReader {
 public:
  virtual ~LineReader() = default;
  /// Appends bytes up to and including the next line feed, or up to the end of
  /// input, to `line`. Returns the system's error text when a read fails; the
  /// bytes read before the failure stay in `line`.
  virtual std::optional<std::string> read_line(std::string& line) = 0;
};

}  // namespace kelvo

#endif  // KELVO_IO_LINE_READER_H_
