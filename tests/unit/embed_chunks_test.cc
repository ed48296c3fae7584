// Text fed in pieces: a character cut between two calls of feed() is read
// whole, so any cut gives what the whole text gives.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/kelvo.h"

namespace kelvo {
namespace {

/// What a calculator showed for one way of feeding a program.
struct Seen {
  FeedEnd end = FeedEnd::Done;  // the first end other than Done, if any
  std::size_t errors = 0;       // over every call
  std::string output;
  std::vector<StackItem> stack;
  FeedEnd ended = FeedEnd::Done;  // what end_input() said afterwards
  std::string after;              // and the output of a last text
};

/// Feeds `pieces` one by one to a calculator whose `?` reads `line`, then
/// ends the input and runs `f`.
Seen run_pieces(const std::vector<std::string_view>& pieces, const char* line) {
  Embedded calc("calc");
  bool given = false;
  calc.set_line_source([&given, line]() -> std::optional<std::string> {
    if (given) return std::nullopt;
    given = true;
    return std::string(line);
  });
  Seen seen;
  for (const std::string_view piece : pieces) {
    const FeedResult r = calc.feed(piece);
    seen.errors += r.errors;
    if (seen.end == FeedEnd::Done) seen.end = r.end;
  }
  seen.output = calc.take_output();
  seen.stack = calc.stack();
  const FeedResult ended = calc.end_input();
  seen.ended = ended.end;
  seen.errors += ended.errors;
  calc.feed("f");
  seen.after = calc.take_output();
  return seen;
}

void expect_same(const Seen& cut, const Seen& whole) {
  EXPECT_EQ(cut.end, whole.end);
  EXPECT_EQ(cut.errors, whole.errors);
  EXPECT_EQ(cut.output, whole.output);
  EXPECT_EQ(cut.stack, whole.stack);
  EXPECT_EQ(cut.ended, whole.ended);
  EXPECT_EQ(cut.after, whole.after);
}

// Characters of two, three and four bytes (é, €, U+1F600) wherever the
// language takes a character: strings, comments, register names, commands,
// and the line `?` reads, which comes apart from the text fed.
constexpr struct {
  const char* name;
  const char* text;
  const char* line;  // what `?` reads
} kPrograms[] = {
    {"strings", "[caf\xC3\xA9]p [\xE2\x82\xAC 5]p [\xF0\x9F\x98\x80]p", ""},
    {"nested string", "[a[\xC3\xA9\xE2\x82\xAC]b\xF0\x9F\x98\x80]dZp", ""},
    {"comment", "1p #\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 2p\n3p", ""},
    {"register names", "5s\xC3\xA9 l\xC3\xA9p 7S\xC3\xBF L\xC3\xBF 1+p 1 0:\xC3\xA9 0;\xC3\xA9p",
     ""},
    {"names beyond a byte", "3s\xE2\x82\xAC l\xF0\x9F\x98\x80 p", ""},
    {"commands", "\xC3\xA9 1 \xE2\x82\xAC 2 \xF0\x9F\x98\x80 +p", ""},
    {"conditional", "[[yes \xC3\xA9]p]s\xC3\xA9 1 1=\xC3\xA9 2 1!>\xC3\xA9", ""},
    {"quit from a register", "[q]s\xC3\xA9 4p 1 1=\xC3\xA9 5p", ""},
    {"question mark", "1?[\xC3\xA9]p p", "[\xE2\x82\xAC]p 9\n"},
    {"open at the end", "2 3[\xC3\xA9\xF0\x9F\x98\x80", ""},
    // Bad bytes end their text: a cut after them starts a new one, which
    // the whole text never had, so only the cuts up to them compare.
    {"bad bytes after", "[\xC3\xA9]p 1 \xC3\x28 3p", ""},
};

TEST(EmbeddedChunks, EveryCutOfAProgramGivesWhatTheWholeGives) {
  for (const auto& program : kPrograms) {
    SCOPED_TRACE(program.name);
    const std::string_view text = program.text;
    const Seen whole = run_pieces({text}, program.line);
    const std::size_t bad = text.find('(');
    const std::size_t last_cut = bad == std::string_view::npos ? text.size() : bad;
    for (std::size_t cut = 0; cut <= last_cut; ++cut) {
      SCOPED_TRACE(cut);
      expect_same(run_pieces({text.substr(0, cut), text.substr(cut)}, program.line), whole);
    }
    if (last_cut != text.size()) continue;
    // And a byte at a time, so that a character comes over four calls.
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < text.size(); ++i) bytes.push_back(text.substr(i, 1));
    expect_same(run_pieces(bytes, program.line), whole);
  }
}

TEST(EmbeddedChunks, TheTablesProgramsDoWhatTheyShould) {
  // A check that the comparisons above compare something: the whole texts
  // print their characters, stop at the quit, and report their errors.
  const Seen strings = run_pieces({kPrograms[0].text}, "");
  EXPECT_EQ(strings.output, "caf\xC3\xA9\n\xE2\x82\xAC 5\n\xF0\x9F\x98\x80\n");
  const Seen quit = run_pieces({kPrograms[7].text}, "");
  EXPECT_EQ(quit.end, FeedEnd::Quit);
  EXPECT_EQ(quit.output, "4\n");
  const Seen names = run_pieces({kPrograms[4].text}, "");
  EXPECT_EQ(names.errors, 3u);  // two names beyond a byte, then p on an empty stack
  const Seen line = run_pieces({kPrograms[8].text}, kPrograms[8].line);
  EXPECT_EQ(line.output, "\xE2\x82\xAC\n\xC3\xA9\n\xC3\xA9\n");
  const Seen open = run_pieces({kPrograms[9].text}, "");
  EXPECT_EQ(open.stack, (std::vector<StackItem>{{false, "3"}, {false, "2"}}));
  EXPECT_EQ(open.after, "\xC3\xA9\xF0\x9F\x98\x80\n3\n2\n");  // end_input closed the string
  const Seen bad = run_pieces({kPrograms[10].text}, "");
  EXPECT_EQ(bad.end, FeedEnd::BadInput);
  EXPECT_EQ(bad.stack, (std::vector<StackItem>{{false, "1"}, {true, "\xC3\xA9"}}));
}

TEST(EmbeddedChunks, TheFirstBytesOfACharacterWaitForTheRest) {
  Embedded calc;
  const FeedResult first = calc.feed("[caf\xC3");
  EXPECT_EQ(first.end, FeedEnd::Done);
  EXPECT_EQ(first.errors, 0u);
  const FeedResult second = calc.feed("\xA9]p");
  EXPECT_EQ(second.end, FeedEnd::Done);
  EXPECT_EQ(second.errors, 0u);
  EXPECT_EQ(calc.take_output(), "caf\xC3\xA9\n");
  // A four-byte character from three texts: nothing is read until it is
  // whole.
  EXPECT_EQ(calc.feed("[\xF0").errors, 0u);
  EXPECT_EQ(calc.feed("\x9F\x98").errors, 0u);
  EXPECT_EQ(calc.feed("\x80]p").errors, 0u);
  EXPECT_EQ(calc.take_output(), "\xF0\x9F\x98\x80\n");
}

TEST(EmbeddedChunks, BytesThatCanBeginNoCharacterAreBadAtOnce) {
  const struct {
    const char* text;
    const char* bytes;  // as the error line shows them
  } cases[] = {
      {"1p\xFF", "[255]"},          {"1p\xC0", "[192]"},  // an overlong form's lead byte
      {"1p\xED\xA0", "[237, 160]"},                       // a surrogate's start
      {"1p\xE0\x9F", "[224, 159]"},                       // an overlong three-byte form
      {"1p\xF4\x90", "[244, 144]"},                       // past U+10FFFF
      {"1p\xC3(", "[195, 40]"},     {"1p\xA9", "[169]"},  // a continuation byte with no lead
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Embedded calc;
    const FeedResult r = calc.feed(c.text);
    EXPECT_EQ(r.end, FeedEnd::BadInput);
    EXPECT_EQ(r.errors, 1u);
    const std::string out = calc.take_output();
    EXPECT_EQ(out.substr(0, 2), "1\n");
    EXPECT_NE(out.find("unable to parse " + std::string(c.bytes) + " as UTF-8"), std::string::npos)
        << out;
    // Nothing is kept: the next text starts afresh.
    EXPECT_EQ(calc.feed("\x80").end, FeedEnd::BadInput);
    EXPECT_EQ(calc.feed("2p").end, FeedEnd::Done);
    EXPECT_NE(calc.take_output().find("[128]"), std::string::npos);
  }
  // The first bytes kept, then a byte that cannot continue them: the
  // character is bad as it would be in one text, with the bytes it took.
  Embedded calc;
  calc.feed("\xE2");
  EXPECT_EQ(calc.feed("(2p").end, FeedEnd::BadInput);
  EXPECT_EQ(calc.take_output(),
            "kelvo: error reading from input: unable to parse [226, 40, 50] as UTF-8: "
            "invalid utf-8 sequence of 1 bytes from index 0\n");
}

TEST(EmbeddedChunks, EndingTheInputInsideACharacterIsBadInput) {
  const struct {
    const char* text;
    const char* bytes;
  } cases[] = {
      {"[caf\xC3", "[195]"},
      {"12 \xE2\x82", "[226, 130]"},
      {"#\xF0\x9F\x98", "[240, 159, 152]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Embedded calc;
    EXPECT_EQ(calc.feed(c.text).errors, 0u);
    EXPECT_EQ(calc.take_output(), "");
    const FeedResult r = calc.end_input();
    EXPECT_EQ(r.end, FeedEnd::BadInput);
    EXPECT_EQ(r.errors, 1u);
    EXPECT_EQ(calc.take_output(), "kelvo: error reading from input: unable to parse " +
                                      std::string(c.bytes) +
                                      " as UTF-8: incomplete utf-8 byte sequence from index 0\n");
    // What was open is dropped, not completed; the next text starts afresh.
    EXPECT_EQ(calc.feed("3p f").end, FeedEnd::Done);
    EXPECT_EQ(calc.take_output(), c.text[0] == '1' ? "3\n3\n12\n" : "3\n3\n");
    EXPECT_EQ(calc.end_input().end, FeedEnd::Done);
  }
  // With nothing kept it ends the input as it always did.
  Embedded calc;
  calc.feed("[ab");
  const FeedResult r = calc.end_input();
  EXPECT_EQ(r.end, FeedEnd::Done);
  EXPECT_EQ(r.errors, 0u);
  EXPECT_EQ(calc.top(), Item::string("ab"));
  // Once finished, nothing is kept or reported.
  calc.feed("q\xC3");
  EXPECT_EQ(calc.end_input().end, FeedEnd::Quit);
  EXPECT_EQ(calc.take_output(), "");
}

TEST(EmbeddedChunks, KeptBytesGoWithTheRestOfATextThatEndsEarly) {
  // A Q drops the rest of its text, the first bytes of a character too: the
  // next byte is no continuation of them.
  Embedded calc;
  EXPECT_EQ(calc.feed("[1p]x Q\xC3").end, FeedEnd::LeftInput);
  EXPECT_EQ(calc.feed("\xA9").end, FeedEnd::BadInput);
  EXPECT_NE(calc.take_output().find("[169]"), std::string::npos);
  // As does bad input before them.
  EXPECT_EQ(calc.feed("\xFF 1p \xC3").end, FeedEnd::BadInput);
  EXPECT_EQ(calc.feed("\xA9").end, FeedEnd::BadInput);
  EXPECT_NE(calc.take_output().find("[169]"), std::string::npos);
}

}  // namespace
}  // namespace kelvo
