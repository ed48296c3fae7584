/*
 * Feeds short texts to an in-memory calculator and checks what the scanner leaves behind: the
 * stack as one line, the output, and flags such as bracket depth and pending command. Cases mostly
 * get a session of their own, so nothing left open leaks into the next. Where a test feeds one
 * session twice, the carried-over state is the point: the end of a text completes nothing until
 * finish_input is called.
 */
#include <gtest/gtest.h>

#include <string>

#include "commands/table.h"
#include "session.h"

namespace kelvo {
namespace {

using testing::Session;

// Only the outermost brackets are dropped. In `[a[b]c]` the depth goes 1, 2, 1, 0, so the inner
// pair stays in the text, and a `#` inside a string starts no comment.
TEST(Scanner, StringsCollectEverythingBetweenBalancedBrackets) {
  const struct {
    const char* input;
    const char* stack;
  } cases[] = {
      {"[a#b]", "[\"a#b\"]"}, {"[a[b]c]", "[\"a[b]c\"]"}, {"[]", "[\"\"]"},
      {"[[]]", "[\"[]\"]"},   {"[q]", "[\"q\"]"},         {"[12 p\n!x]", "[\"12 p\n!x\"]"},
      {"[é]", "[\"é\"]"},     {"1[x]", "[1 \"x\"]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Session s;
    s.feed(c.input);
    EXPECT_EQ(s.stack(), c.stack);
    EXPECT_EQ(s.output(), "");
    EXPECT_EQ(s.scanner().bracket_depth(), 0u);
  }
  Session s;
  s.feed("[é]");
  EXPECT_EQ(s.state.stack.at(0).text().size(), 2u);  // stored as its UTF-8 bytes
}

TEST(Scanner, UnclosedStateContinuesWithTheNextText) {
  Session s;
  s.feed("[ab");
  EXPECT_EQ(s.scanner().bracket_depth(), 1u);
  s.feed("c]");
  EXPECT_EQ(s.stack(), "[\"abc\"]");
  s.feed("12");
  // The 12 is still open after the previous feed, so the 3 extends it to 123 and the blank pushes
  // it.
  s.feed("3 ");
  EXPECT_EQ(s.stack(), "[\"abc\" 123]");
}

TEST(Scanner, FinishInputCompletesWhatIsOpenAndLeavesItClean) {
  const struct {
    const char* input;
    const char* stack;  // after finish_input
  } cases[] = {
      {"0", "[0]"},
      {"_", "[0]"},  // a lone sign is a zero, as a blank would make it
      {"1.", "[1]"},
      {"_1.50", "[-1.50]"},
      {"[ab", "[\"ab\"]"},
      // Each open level gets its `]`: the inner one is part of the string.
      {"[a[b", "[\"a[b]\"]"},
      {"[a[b]c", "[\"a[b]c\"]"},
      {"12#note", "[12]"},
      {"#only a comment", "[]"},
      {"5 s", "[5]"},  // the store waiting for its name is dropped
      {"1 2 !", "[1 2]"},
      {"3 4", "[3 4]"},
      {"", "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Session s;
    s.feed(c.input);
    s.interpreter.finish_input();
    EXPECT_EQ(s.stack(), c.stack);
    EXPECT_TRUE(s.scanner().clean());
    EXPECT_EQ(s.output(), "");
    // The next text starts afresh: a digit starts a new number, `p` is a
    // command again.
    s.feed("7 p");
    // Leftover state would show here: a waiting `s` would take the 7 as its register name, and a
    // still open 4 would grow to 47.
    EXPECT_EQ(s.output(), "7\n");
  }
}

TEST(Scanner, CommentsSkipToTheLineFeedAndLeaveOtherStateAlone) {
  Session s;
  // The comment swallows its line feed without ending the number, so 12 and 3 join into 123. A
  // line feed passed on would have pushed 12 first.
  s.feed("12#note [ x\n3 ");
  EXPECT_EQ(s.stack(), "[123]");
  EXPECT_FALSE(s.scanner().in_comment());

  Session t;
  t.feed("# a [ b\r still comment\n");
  EXPECT_EQ(t.stack(), "[]");
  EXPECT_EQ(t.scanner().bracket_depth(), 0u);

  Session pending;
  pending.feed("s#note\n");
  EXPECT_EQ(pending.scanner().pending(), U's');  // still waiting for its register name
  pending.feed("a");
  EXPECT_EQ(pending.scanner().pending(), Scanner::kNoPending);
}

// `#` is missing from the names because it starts a comment even while a command waits for its
// name.
TEST(Scanner, AnyCharacterAfterATwoCharacterCommandIsTheName) {
  for (const char* cmd : {":", ";", "<", "=", ">", "L", "S", "l", "s"}) {
    for (const char* name : {"a", " ", "\n", "[", "5", "p"}) {
      SCOPED_TRACE(std::string(cmd) + "+" + name);
      Session s;
      s.feed(cmd);
      EXPECT_EQ(s.scanner().pending(), static_cast<char32_t>(cmd[0]));
      s.feed(name);
      EXPECT_EQ(s.scanner().pending(), Scanner::kNoPending);
      EXPECT_EQ(s.scanner().bracket_depth(), 0u);  // "[" was a name, not a string
    }
  }
}

TEST(Scanner, BangIntroducesOnlyComparisons) {
  Session s;
  s.feed("!5 abc\n[next]");
  EXPECT_EQ(s.output(), "calc: running shell commands is not supported\n");
  EXPECT_EQ(s.stack(), "[\"next\"]");

  // The line feed that decides is consumed, so the comment runs to the end of
  // the following line.
  Session lf;
  lf.feed("!\n[skipped]\n[kept]");
  EXPECT_EQ(lf.output(), "calc: running shell commands is not supported\n");
  EXPECT_EQ(lf.stack(), "[\"kept\"]");

  Session space;
  // The blank already decides against a comparison, so `<a` is skipped with the rest of the line.
  // Negation must be dropped too, or it would invert a later comparison.
  space.feed("! <a\n");
  EXPECT_EQ(space.output(), "calc: running shell commands is not supported\n");
  EXPECT_FALSE(space.scanner().negate_next());

  for (const char* cmp : {"<", ">", "="}) {
    Session neg;
    // Unlike a bare line feed, a comment between `!` and the comparison is skipped whole, and the
    // negation survives it.
    neg.feed(std::string("!#x\n") + cmp);
    EXPECT_EQ(neg.output(), "");
    EXPECT_EQ(neg.scanner().pending(), static_cast<char32_t>(cmp[0]));
    EXPECT_TRUE(neg.scanner().negate_next());
  }
}

// The octal number is the code point, not its UTF-8 bytes: é is 233, which is 3*64 + 5*8 + 1,
// hence 0351.
TEST(Scanner, UnimplementedCharactersNameTheirOctalCode) {
  const struct {
    char32_t c;
    const char* message;
  } cases[] = {
      {U'a', "'a' (0141) unimplemented"},       {0, "'\\u{0}' (00) unimplemented"},
      {U'é', "'é' (0351) unimplemented"},       {0xA0, "'\\u{a0}' (0240) unimplemented"},
      {U'"', "'\\\"' (042) unimplemented"},     {U'\\', "'\\\\' (0134) unimplemented"},
      {U'\'', "'\\'' (047) unimplemented"},     {0x0C, "'\\u{c}' (014) unimplemented"},
      {0x0B, "'\\u{b}' (013) unimplemented"},   {U']', "']' (0135) unimplemented"},
      {0x7F, "'\\u{7f}' (0177) unimplemented"}, {0x100, "'Ā' (0400) unimplemented"},
      {U'G', "'G' (0107) unimplemented"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(message_text(Diagnostic{ErrorKind::Unimplemented, c.c, {}}), c.message);
    Session s;
    s.feed("[x]");
    const Outcome o = s.interpreter.feed(c.c);
    EXPECT_EQ(o.kind, Outcome::Continue);
    EXPECT_EQ(s.output(), std::string("calc: ") + c.message + "\n");
    EXPECT_EQ(s.stack(), "[\"x\"]");
  }
}

TEST(Scanner, ANumberIsCompletedBeforeTheNextCommand) {
  Session s;
  s.feed("5a");
  EXPECT_EQ(s.stack(), "[5]");
  EXPECT_EQ(s.output(), "calc: 'a' (0141) unimplemented\n");
}

TEST(Scanner, ReportErrorIsOneLineWithTheProgramName) {
  Session s("calc");
  s.state.reporter.report(ErrorKind::StackEmpty);
  // Reads the sink rather than output(), so the message must have been delivered, not just
  // buffered.
  EXPECT_EQ(s.sink.text(), "calc: stack empty\n");
  EXPECT_EQ(s.state.reporter.count(), 1u);
}

}  // namespace
}  // namespace kelvo
