/*
 * Feeds text to an OutputWriter and checks which bytes reach its sink at once and which wait in
 * the buffer. The table test compares the deliveries with the expected list after the writes, then
 * again after flush_at_exit. The other tests make the sink refuse: write must pass the failure on
 * as an OutputFailure, while flush_at_exit must swallow it.
 */
#include "io/output_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo {
namespace {

/// Records each delivery separately, so a test sees which bytes reached the
/// operating system and when.
class RecordingSink : public Sink {
 public:
  // Joins both parts into one record, so a buffer and a line handed over in one call count as one
  // delivery. A refused call records nothing.
  std::optional<std::string> deliver(std::string_view first, std::string_view second) override {
    if (fail_) return std::string("Broken pipe (os error 32)");
    deliveries.push_back(std::string(first) + std::string(second));
    return std::nullopt;
  }
  void fail() { fail_ = true; }
  std::vector<std::string> deliveries;

 private:
  bool fail_ = false;
};

using Chunks = std::vector<std::string>;

// Entries of `delivered` are sink calls, so {"x", k1024} differs from one joined string.
struct DeliveryCase {
  const char* name;
  std::vector<std::string> writes;
  Chunks delivered;      // before the end of the program
  std::string buffered;  // still held, delivered at the end
};

// The sizes sit around 1024 bytes: 1000 + 24 fills the buffer and stays, 1000 + 30 would overflow
// it, so the 1000 go out first and the 30 are held.
TEST(OutputWriter, DeliversByTheLineAndBuffersTheRest) {
  const std::string k1000(1000, 'a');
  const std::string k1024(1024, 'b');
  const std::string k30(30, 'c');
  const DeliveryCase cases[] = {
      {"text without line feed stays", {"1"}, {}, "1"},
      {"line feed delivers buffer and line at once",
       {"1", "stack empty\n"},
       {"1stack empty\n"},
       ""},
      {"rest after last line feed is buffered", {"a\nb\nc"}, {"a\nb\n"}, "c"},
      {"consecutive writes accumulate", {"2", "1"}, {}, "21"},
      {"buffer delivered first when text does not fit", {k1000, k30}, {k1000}, k30},
      {"exactly filling the buffer keeps it",
       {k1000, std::string(24, 'd')},
       {},
       k1000 + std::string(24, 'd')},
      {"a text of 1024 bytes goes out directly", {k1024}, {k1024}, ""},
      {"long text: buffer first, then the text", {"x", k1024}, {"x", k1024}, ""},
      {"long tail after a line feed goes out directly", {"l\n" + k1024}, {"l\n", k1024}, ""},
      {"empty write does nothing", {""}, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    OutputWriter out(sink);
    for (const auto& w : c.writes) out.write(w);
    EXPECT_EQ(sink.deliveries, c.delivered);
    EXPECT_EQ(out.buffered(), c.buffered);
    out.flush_at_exit();
    Chunks all = c.delivered;
    // With nothing held, the final flush must not make an empty delivery.
    if (!c.buffered.empty()) all.push_back(c.buffered);
    EXPECT_EQ(sink.deliveries, all);
  }
}

TEST(OutputWriter, RefusedWriteThrowsWithTheSystemText) {
  RecordingSink sink;
  OutputWriter out(sink);
  // Without a line feed this is only held, so the first delivery attempted is the refused one.
  out.write("partial");
  sink.fail();
  try {
    out.write(" line\n");
    FAIL() << "expected OutputFailure";
  } catch (const OutputFailure& e) {
    EXPECT_NE(std::string(e.what()).find("Broken pipe (os error 32)"), std::string::npos);
  }
  out.flush_at_exit();  // must not throw
  EXPECT_TRUE(sink.deliveries.empty());
}

TEST(OutputWriter, FinalFlushIgnoresFailure) {
  RecordingSink sink;
  OutputWriter out(sink);
  out.write("held");
  sink.fail();
  EXPECT_NO_THROW(out.flush_at_exit());
}

}  // namespace
}  // namespace kelvo
