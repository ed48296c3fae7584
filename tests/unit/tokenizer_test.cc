// Macro texts run from their cached tokens must behave exactly as when their
// characters are fed one by one: every program here runs both ways and the
// two runs must agree on output, stack, registers and scanner state.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/tokenizer.h"
#include "number/format.h"
#include "session.h"

namespace kelvo {
namespace {

using testing::Session;

/// Everything a run leaves behind that a program could observe later.
std::string snapshot(Session& s, const Outcome& ended) {
  return "out=" + s.output() + "|end=" + std::to_string(static_cast<int>(ended.kind)) + "," +
         std::to_string(ended.levels) + "|" + testing::state_dump_finished(s.interpreter);
}

enum class Mode { Typed, AsMacro };

/// Runs `program` typed at the top level or as one macro text; `leaves` are
/// pushed as strings first.
std::string run(const std::string& program, bool compiled, Mode mode,
                const std::vector<std::string>& leaves = {}) {
  Session s("calc", compiled);
  for (const std::string& leaf : leaves) s.state.push(Value::string(leaf));
  const Outcome ended = mode == Mode::Typed
                            ? s.feed(program)
                            : s.interpreter.run_macro(Outcome::run_macro(make_text(program)));
  return snapshot(s, ended);
}

void expect_same_both_ways(const std::string& program,
                           const std::vector<std::string>& leaves = {}) {
  for (const Mode mode : {Mode::Typed, Mode::AsMacro}) {
    SCOPED_TRACE(mode == Mode::Typed ? "typed" : "as a macro");
    EXPECT_EQ(run(program, true, mode, leaves), run(program, false, mode, leaves));
  }
}

// Cases chosen for the seams between tokens and characters: numbers and
// strings left open for the caller, nested runs that dirty the scanner,
// tail replacement, other input bases, errors inside tokens.
TEST(Tokenizer, AgreeWithTheCharacterPathOnTheSeams) {
  const char* programs[] = {
      "[12]x3p",
      "[1 2+p]sa lax lax lax",
      "[lax 5p]sb [12]sa lbx 3p f",
      "[[ab]x]sa lax f",
      "[[cd]sa [[]x lax 7p]x ]x f",
      "[#]sa [lax 5p\n6p]x 7p",
      "[s]sa 4 [lax 5 p]x f",
      "[_]sa [lax 5p]x f",
      "[1+ d 5>a]sa 0 lax p",
      "[1- d 0<a]sa 20 lax p",
      "[1+d3>a]sa [0 lax 9p]x f",
      "[16i FF p 1A p Ai 10 p]x 10p",
      "[2i 101 p 1010 p]sa lax lax f",
      "[pp[done]p]x",
      "[q]sa [lax]sb [lbx]x 1p",
      "[[3Q]x]x 5p",
      "[1 2 3 ?]x f",
      "[ls1 sy ly ly +p]x",
      "[5 0:a 0;ap]x",
      "[]x f",
      "[ ]]x f",
      "[1 2 g h 3]x f",
      "[7sa la la * p lb]x f",
      "[1 d [d 1+ d 4>m]sm lmx f]x",
      "[2 3 [x]x f]x",
      "[[1]sa 1 2>a 2 1>a 1 1=a f]x",
      // The commands done directly, meeting each of their errors.
      "[3 4+ [a]+ 5- * p f]x f",
      "[+]x [1-]x [*]x [d]x f",
      "[2 [a]* [a] 2- f]x",
      "[lz lz sz 1 sz lz f]x",
      "[1 2>z 2 1>z 1 1=z f]x",
      "[5sn 1 2>n 2 1<n 1 1=n f]x",
      "[[7p]sa 1 2<a 2 1<a [x] 1<a 1 [x]<a 3 3=a f]x",
      "[[7p]sa 1 2>a]x f",
      // The conditional that calls the running text: last token or not, the
      // same text under another name, two texts calling each other.
      "0sc [lc1+dsc lc 3>D lc p]sD lDx f",
      "0sc [lc1+dsc lc 3>D]sD [lDx]x 5p f",
      "[1+d5>b]d sa sb 0 lax p",
      "[1+d5>b]sa [1+d5>a]sb 0 lax p",
      "[1+d5>a]sa [1+d5>a]sb 0 lbx p",
      "0 [1+ d 4=a]sa lax p [1- d 0<a]sa lax p",
      // A loop that changes the register it calls, on its own pass: the
      // text it repeats is looked up again after each command that may
      // write a register (a store, an array, a level, a nested run).
      "[1+ d3=b d5>a]sa [[9p]sa]sb 0 lax p f",
      "[1+ [2p]sa d5>a]sa 0 lax p f",
      "[1+ dsa d5>a]sa 0 lax f",
      "[1+ 0:a d5>a]sa 0 lax p f",
      "[1+ d3=b d5>a]sa [[8p]Sa]sb 0 lax p La p f",
      "[1+ d3=b d5>a]sa [La]sb [[7p]]Sa 0 lax p f",
      "[1+ d3=b d5>a]sa [[1+ d9>a]sa]sb 0 lax p f",
      "[1+ d3=b d5>a]sa [[1+ d9>a]x]sb 0 lax p f",
      "[1+ lad4=b s. d6>a]sa [6p]sb 0 lax p f",
      // ... and by its fast steps alone, one pass after it was seen to call
      // itself: the first pass stores the same text, the second another.
      "[1+ lc sa ld sc d5>a] d sa sc [9p]sd 0 lax p f",
      "[1+ lc Sa ld sc d5>a] d sa sc [9p]sd 0 lax p f",
      "[1+ lc 0:a ld sc d5>a] d sa sc [9p]sd 0 lax p f",
      // Quits leaving a loop that called itself, counted against its tail.
      "0sc [lc1+dsc lc 4<e lc 9>D]sD [q]se [lDx 7p]x 8p f",
      "0sc [lc1+dsc lc 4<e lc 9>D]sD [3Q]se [[lDx 7p]x 8p]x 9p f",
      "0sc [lc1+dsc lc 4<e lc 9>D]sD [2Q]se [lDx 7p]x 8p f",
      "0sc [lc1+dsc lc 4<e lc 9>D 6p]sD [2Q]se [lDx 7p]x 8p f",
      // A fused step (`d`, literal, comparison) that ends its text: the run
      // it asks for replaces the text, so 2Q leaves the caller too; and
      // each way the step can decline, where its three tokens run alone.
      "[2Q]sb [d5>b]sa [1 lax 7p]x 8p f",
      "[2Q]sb [d0!>b]sa [1 lax 7p]x 8p f",
      "[2Q]sb [1+d5>b]sa [0 lax 7p]x 8p f",
      "[d5>b]sa [lax]x [x] lax 1 lax 7 lax f",
      "[1+]sa [2*]sb [x]3-lax lbx 4 lax lbx f",
      // The same for a load, a literal and a comparison.
      "[2Q]sb 1sc [lc5>b]sa [lax 7p]x 8p f",
      "[2Q]sb 1sc [lc0!>b]sa [lax 7p]x 8p f",
      "[lc5>b]sa [lax]x 1sc lax [x]sc lax [7p]sb 2sc lax f",
      "[lc 5=b 9p]sa 5sc [6p]sb lax 16i lax Ai f",
      // The input base changed by the loop itself, between its literals.
      "0sc [lc1+dsc 10 11+ p lc 2=f lc 4>D]sD [16i]sf lDx Ai 10p f",
      "0sc [lc1+dsc 10 p lc 2=f lc 4>D]sD [2i]sf [lDx]x 1010p f",
  };
  for (const char* p : programs) {
    SCOPED_TRACE(p);
    expect_same_both_ways(p);
  }
}

// How far the tokens reach into a text: up to the first bytes the tokenizer
// leaves to the character path.
TEST(Tokenizer, TokensReachUpToWhatTheCharacterPathMustTake) {
  struct Case {
    const char* text;
    std::size_t tokens;
  };
  const Case cases[] = {
      {"1+d1000000>a", 2},  // a joined operand, a fused comparison
      {"[a#b]x 5", 2},      // a number open at the end goes on in the caller
      {"1 2+p 34", 3},     {"", 0},           {"sa", 1},      {"1#c", 0},       {"1.5p", 2},
      {"_1p", 2},          {"_p", 0},         {"._ 1", 0},    {"!<a", 1},       {"!p", 0},
      {"!<", 0},           {"!=#", 0},        {"[ab", 0},     {"1s", 1},        {"s#", 0},
      {"\xc3\xa9", 0},     {"[\xc3\xa9]", 0}, {"[.#_!]p", 2}, {"1 2 #c\n3", 2}, {"1.2.3 ", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto code = TokenCode::compile(c.text);
    EXPECT_EQ(code ? code->tokens().size() : 0u, c.tokens);
  }
  const std::string text = "12 [a[b]]  s[ 7+x 34";
  const auto code = TokenCode::compile(text);
  ASSERT_NE(code, nullptr);
  const auto& t = code->tokens();
  const auto at = [&](const char* p) { return static_cast<std::size_t>(p - text.data()); };
  ASSERT_EQ(t.size(), 5u);  // the final 34 is left to the characters
  EXPECT_EQ(t[0].op, Token::Literal);
  EXPECT_EQ(to_text(t[0].number, 10), "12");
  EXPECT_EQ(t[1].op, Token::String);
  EXPECT_EQ(*t[1].text, "a[b]");
  EXPECT_EQ(at(t[1].begin), 3u);
  EXPECT_EQ(at(t[1].end), 9u);
  EXPECT_EQ(t[2].op, Token::Store);
  EXPECT_EQ(t[2].name, '[');
  EXPECT_EQ(t[3].op, Token::JoinNumber);
  EXPECT_EQ(t[3].command, '+');
  EXPECT_EQ(to_text(t[3].number, 10), "7");
  EXPECT_EQ(at(t[3].literal_from()), 14u);
  EXPECT_EQ(at(t[3].literal_to()), 15u);
  EXPECT_EQ(at(t[3].end), 16u);
  EXPECT_EQ(t[4].command, 'x');
  EXPECT_EQ(at(t[4].end), 17u);
  EXPECT_FALSE(t[4].ends_text);
  // A digit run with A-F has the face value of each digit in base 10.
  EXPECT_EQ(to_text(TokenCode::compile("1A p")->tokens()[0].number, 10), "20");
  // The loop test fuses into one step that ends the text.
  const auto loop = TokenCode::compile("d10>a");
  ASSERT_EQ(loop->tokens().size(), 1u);
  EXPECT_EQ(loop->tokens()[0].op, Token::DuplicateCompare);
  EXPECT_EQ(loop->tokens()[0].compare_name, 'a');
  EXPECT_TRUE(loop->tokens()[0].ends_text);
}

// The one observable trace of the tokens: a string literal of a compiled
// text pushes values that share the literal's one buffer.
TEST(Tokenizer, TheSwitchDecidesWhichPathRuns) {
  for (const bool compiled : {true, false}) {
    SCOPED_TRACE(compiled);
    Session s("calc", compiled);
    s.feed("[[ab]]sa lax lax");
    ASSERT_EQ(s.state.stack.size(), 2u);
    EXPECT_EQ(s.state.stack[0].text(), "ab");
    EXPECT_EQ(s.state.stack[0].shared_text() == s.state.stack[1].shared_text(), compiled);
  }
}

TEST(Tokenizer, ANewTextNeverRunsTheTokensOfAnOldOne) {
  Session s;
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    const Outcome o = s.interpreter.run_macro(Outcome::run_macro(make_text(n + "p ")));
    EXPECT_EQ(o.kind, Outcome::Continue);
    expected += n + "\n";
  }
  EXPECT_EQ(s.output(), expected);
}

// --- The end-to-end case programs, run both ways. ---

/// The programs of the end-to-end cases, as run_cases.py reads them: it
/// writes each as its length on a line, then its bytes (see CMakeLists.txt).
std::vector<std::string> case_programs() {
  std::vector<std::string> programs;
  std::ifstream in(KELVO_CASE_PROGRAMS, std::ios::binary);
  std::size_t size = 0;
  while (in >> size && in.get() == '\n') {
    std::string program(size, '\0');
    if (!in.read(program.data(), static_cast<std::streamsize>(size))) break;
    programs.push_back(std::move(program));
  }
  EXPECT_TRUE(in.eof()) << "the programs file ends inside a program";
  return programs;
}

TEST(Tokenizer, AgreeWithTheCharacterPathOnTheCasePrograms) {
  const auto programs = case_programs();
  ASSERT_GT(programs.size(), 200u);  // the case files were found and read
  std::size_t run_count = 0;
  for (const std::string& p : programs) {
    if (p.size() > 4000) continue;  // bulk data, nothing for the tokens
    SCOPED_TRACE(p);
    expect_same_both_ways(p);
    // Inside a macro of its own, the same program meets the tokens first.
    expect_same_both_ways("[" + p + "]x");
    ++run_count;
  }
  EXPECT_GT(run_count, 200u);
}

// --- Seeded random programs. ---

/// Up to nine of `pieces`, picked at random.
template <std::size_t N>
std::string random_pieces(std::mt19937& rng, const char* const (&pieces)[N]) {
  std::uniform_int_distribution<std::size_t> pick(0, N - 1);
  std::uniform_int_distribution<int> length(0, 9);
  std::string text;
  for (int k = length(rng); k > 0; --k) text += pieces[pick(rng)];
  return text;
}

/// A random piece of macro text: no `x` and no conditionals, so it can never
/// loop; it may leave any scanner state open.
std::string random_leaf(std::mt19937& rng) {
  static const char* const pieces[] = {
      "0",  "1",   "2",   "3", "7",     "9", "A", "F",        "10", " ",  " ",  "\n", "+",  "-",
      "/",  "%",   "~",   "v", "p",     "n", "f", "c",        "d",  "r",  "z",  "K",  "i",  "I",
      "o",  "O",   "[",   "]", "[1 2]", "#", ".", "_",        "!",  "su", "lu", "Sv", "Lv", "sv",
      "lv", "1:u", "1;u", "s", "l",     ":", "?", "\xc3\xa9", "g",  "Q",  "1Q", "2Q"};
  return random_pieces(rng, pieces);
}

TEST(Tokenizer, AgreeWithTheCharacterPathOnRandomPrograms) {
  // a and b hold the random texts (pushed as strings, so their brackets
  // cannot reshape the driver); c counts the passes of loop D.
  const char* drivers[] = {
      "sb sa lax lbx f",
      "sb sa [lax lbx]x 3p f",
      "sb sa 0sc [lax lc1+dsc 3>D]sD lDx lbx f",
      "sb sa [lbx]sd 0sc [lc1+dsc lax 2 3<d lc 3>D]sD lDx f",
      "sb sa [lax]sd [ldx]se lex 5p f",
      "sb sa lax 7 lax 8 f",
      "sb sa [lax 12 lbx]x 34 f",
      "sb sa 0sc [lc1+dsc lbx lc 2>D lax]sD lDx f",
  };
  std::mt19937 rng(20261222);
  for (int round = 0; round < 400; ++round) {
    const std::vector<std::string> leaves = {random_leaf(rng), random_leaf(rng)};
    for (const char* d : drivers) {
      SCOPED_TRACE(::testing::Message() << d << " with a=" << leaves[0] << " b=" << leaves[1]);
      expect_same_both_ways(d, leaves);
    }
  }
  // Random texts run directly as macros, the tokens meeting every piece.
  for (int round = 0; round < 2000; ++round) {
    const std::string text = random_leaf(rng) + random_leaf(rng);
    SCOPED_TRACE(text);
    EXPECT_EQ(run(text, true, Mode::AsMacro), run(text, false, Mode::AsMacro));
  }
}

/// A random loop body: the commands the runner does directly, with every
/// way they can fail (empty stack, strings, empty registers), conditionals
/// into registers holding a number, a string or nothing, quits and input
/// base changes. It cannot touch the loop's counter c or its text D, so
/// every loop ends.
std::string random_body(std::mt19937& rng) {
  static const char* const pieces[] = {
      "0",     "1",    "2",    "7",    "F",     " ",     " ",      "+",     "-",    "*",   "d",
      "d",     "la",   "lb",   "lz",   "ln",    "sa",    "sb",     "sz",    "[1+]", "[s]", "[2p]",
      "<a",    ">a",   "=a",   "<b",   ">z",    "=n",    "<n",     "x",     "Q",    "q",   "1Q",
      "2Q",    "3Q",   "Ai",   "16i",  "2i",    "p",     "c",      "z",     "r",    "!>a", "!=a",
      "!<n",   "!=z",  "!p",   "/",    "/",     "3k",    "0k",     "1+",    "2*",   "3-",  "d2>a",
      "d0!=a", "d7<n", "d1=z", "d5>b", "la2>b", "lb0=a", "ln5!<a", "lz1=a", "la7<n"};
  return random_pieces(rng, pieces);
}

TEST(Tokenizer, AgreeWithTheCharacterPathOnRandomLoops) {
  // Each driver runs the body B in a loop that counts in c; e holds a quit.
  const char* drivers[] = {
      "0sc [B lc1+dsc lc 4>D]sD lDx f",
      "0sc [lc1+dsc B lc 4>D 7p]sD lDx f",
      "0sc [lc1+dsc B lc 4>D]sD [lDx 9p]x f",
      "0sc [lc 3<e B lc1+dsc lDx]sD [q]se [lDx 9p]x 8p f",
      "0sc [lc1+dsc lc 3=e B lc 5>D]sD [2Q]se [[lDx 9p]x 8p]x f",
  };
  std::mt19937 rng(20261223);
  for (int round = 0; round < 300; ++round) {
    const std::string body = random_body(rng);
    for (const char* d : drivers) {
      std::string program = "5sn " + std::string(d);
      program.replace(program.find('B'), 1, body);
      SCOPED_TRACE(program);
      expect_same_both_ways(program);
    }
  }
}

}  // namespace
}  // namespace kelvo
