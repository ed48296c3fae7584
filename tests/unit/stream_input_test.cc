// A byte stream evaluated by the interpreter, with its tokens cut straight
// from the reader's buffer (blanks, whole numbers, commands, a number joined
// with the command after it), against the plain loop that decodes one
// character at a time and hands each to the character path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/interpreter.h"
#include "main/byte_reader.h"
#include "session.h"

namespace kelvo {
namespace {

// Hands the program to a ByteReader in refills of chosen sizes, so numbers,
// characters and lines are split at every place; from `fail_at` on, every
// refill fails as a read(2) would.
class ScriptedReads final : public RefillSource {
 public:
  ScriptedReads(std::string bytes, std::vector<std::size_t> sizes, std::size_t fail_at)
      : bytes_(std::move(bytes)), sizes_(std::move(sizes)), fail_at_(fail_at) {}

  ssize_t fill(unsigned char* buffer, std::size_t capacity) override {
    if (given_ >= fail_at_) {
      errno = EIO;
      return -1;
    }
    std::size_t n = sizes_.empty() ? capacity : sizes_[refills_++ % sizes_.size()];
    n = std::min({n, capacity, bytes_.size() - given_, fail_at_ - given_});
    std::copy_n(bytes_.data() + given_, n, buffer);
    given_ += n;
    return static_cast<ssize_t>(n);
  }
  std::size_t given() const { return given_; }

 private:
  std::string bytes_;
  std::vector<std::size_t> sizes_;
  std::size_t fail_at_;
  std::size_t refills_ = 0;
  std::size_t given_ = 0;
};

// `?` reads its line from the same reader as the program, as on standard input.
class SharedLines final : public LineReader {
 public:
  explicit SharedLines(ByteReader& in) : in_(in) {}
  std::optional<std::string> read_line(std::string& line) override {
    for (;;) {
      const int b = in_.next();
      if (b == kBytesEnd) return std::nullopt;
      if (b == kBytesFailed) return in_.error_text();
      line += static_cast<char>(b);
      if (b == '\n') return std::nullopt;
    }
  }

 private:
  ByteReader& in_;
};

// The reference: every character handed to the character path on its own.
InputEnd evaluate_plainly(Interpreter& calc, ByteReader& in) {
  InterpreterProbe::use_tokens(calc, false);
  InputEnd end = calc.evaluate(in);
  InterpreterProbe::use_tokens(calc, true);
  return end;
}

struct Reads {
  std::size_t capacity;            // the reader's buffer
  std::vector<std::size_t> sizes;  // the refills, in turn (empty: as much as fits)
  std::size_t fail_at = SIZE_MAX;  // refills fail from this byte on
};

struct StreamRun {
  std::string output, end, state;
  std::string stack;         // once an open number is finished
  std::size_t consumed = 0;  // bytes taken from the stream
};

StreamRun run(const std::string& program, const Reads& reads, bool fast) {
  StringSink sink;
  OutputWriter out(sink);
  State state("calc", out);
  Interpreter calc(state);
  ScriptedReads source(program, reads.sizes, reads.fail_at);
  ByteReader in(-1, reads.capacity);
  in.set_refill_source(&source);
  SharedLines lines(in);
  state.line_reader = &lines;
  const InputEnd end = fast ? calc.evaluate(in) : evaluate_plainly(calc, in);
  StreamRun r;
  r.output = sink.text() + std::string(out.buffered());
  r.end = std::to_string(end.outcome.kind) + "/" + std::to_string(end.outcome.levels) +
          (end.failed ? " failed" : "");
  std::size_t left = 0;
  in.buffered(left);
  r.consumed = source.given() - left;
  r.state = testing::state_dump_finished(calc);
  r.stack = testing::stack_text(state);
  return r;
}

void expect_alike(const std::string& program, const Reads& reads) {
  const StreamRun fast = run(program, reads, true);
  const StreamRun plain = run(program, reads, false);
  EXPECT_EQ(fast.output, plain.output);
  EXPECT_EQ(fast.end, plain.end);
  EXPECT_EQ(fast.state, plain.state);
  EXPECT_EQ(fast.consumed, plain.consumed);
}

// Ways to split a program of `size` bytes into refills.
std::vector<Reads> splits(std::mt19937_64& rnd, std::size_t size) {
  std::vector<Reads> r = {{8192, {}}, {1, {}}, {7, {}}, {5, {1, 2, 3, 1, 4}}};
  std::vector<std::size_t> random_sizes;
  random_sizes.reserve(16);
  for (int i = 0; i < 16; ++i) random_sizes.push_back(1 + rnd() % 12);
  r.push_back({16, random_sizes});
  // A read failure somewhere in the program, in a small buffer and a large.
  const std::size_t fail_at = size == 0 ? 0 : rnd() % size;
  r.push_back({8192, {}, fail_at});
  r.push_back({3, {}, fail_at});
  return r;
}

// Pieces of programs. Strings may not run strings (no x, no conditionals, no
// `?`), so no program can loop: every macro run ends.
std::string number_piece(std::mt19937_64& rnd) {
  static const char kDigits[] = "0123456789";
  static const char kLetters[] = "ABCDEF";
  std::string s;
  if (rnd() % 5 == 0) s += '_';
  const std::size_t n = rnd() % 4 == 0 ? rnd() % 24 : rnd() % 7;
  const std::size_t point = rnd() % 2 == 0 ? rnd() % (n + 1) : SIZE_MAX;
  for (std::size_t i = 0; i < n; ++i) {
    if (i == point) s += '.';
    s += rnd() % 12 == 0 ? kLetters[rnd() % 6] : kDigits[rnd() % 10];
  }
  if (point == n || (n == 0 && s.empty())) s += '.';
  return s;
}

std::string plain_piece(std::mt19937_64& rnd, int depth) {
  static const char* const kCommands[] = {
      "+", "-", "*", "d", "p", "n",   "f",   "c",   "r",    "z",   "/",   "%",    "~",   "v",  "K",
      "I", "O", "P", "i", "@", " 3^", " 2k", " 0k", " 16i", " 2i", " Ai", " 16o", " Ao", " 1Q"};
  static const char* const kNames[] = {"sa", "la", "Sa",  "La",  "sb",     "lb", ":a", ";a",
                                       "s ", "l ", "s\n", "l\n", "s#c\nb", "Lb", ";b", ":b"};
  static const std::string kOthers[] = {
      " ",        "\n",           "\t",  "\r",  "  ",
      "#c 1+\n",  "#\n",          "a",   "G",   "\f",
      "]",        "!5\n",         "! p", "!\n", std::string(1, '\0'),
      "\xC3\xA9", "\xE2\x82\xAC", "\x7F"};
  switch (rnd() % 10) {
  case 0:
  case 1:
  case 2: return number_piece(rnd);
  case 3:
  case 4: return kCommands[rnd() % std::size(kCommands)];
  case 5: return kNames[rnd() % std::size(kNames)];
  case 6:
  case 7: return kOthers[rnd() % std::size(kOthers)];
  default:
    if (depth > 2) return " ";
    std::string s = "[";
    for (std::size_t i = rnd() % 5; i > 0; --i) s += plain_piece(rnd, depth + 1);
    return s + "]";
  }
}

std::string program_piece(std::mt19937_64& rnd) {
  static const char* const kRunners[] = {"x",      " 1 2<a", " 2 1<b", "!<a",
                                         " 3 3=a", " 1 2>b", "!=b",    "?"};
  static const char* const kEnders[] = {"\xFF", "\xC3(", "\x80", "\xED\xA0\x80", "q"};
  const auto pick = rnd() % 100;
  if (pick < 8) return kRunners[rnd() % std::size(kRunners)];
  if (pick < 9) return kEnders[rnd() % std::size(kEnders)];
  return plain_piece(rnd, 0);
}

TEST(ByteStreams, RandomProgramsRunAsCharacterByCharacter) {
  std::mt19937_64 rnd(20240611);
  for (int i = 0; i < 1500; ++i) {
    std::string program;
    for (std::size_t k = 1 + rnd() % 40; k > 0; --k) program += program_piece(rnd);
    // A multi-byte character cut short by the end of the input, now and then.
    if (rnd() % 20 == 0) program += "\xE2\x82";
    for (const Reads& reads : splits(rnd, program.size())) {
      SCOPED_TRACE(::testing::PrintToString(program) + " buffer " + std::to_string(reads.capacity) +
                   " fail at " + std::to_string(reads.fail_at));
      expect_alike(program, reads);
      if (::testing::Test::HasFailure()) return;  // one program is enough to read
    }
  }
}

// Programs that the shortcuts take almost whole, and the places where they
// must let the character path decide.
TEST(ByteStreams, WhatTheShortcutsTakeRunsAsCharacterByCharacter) {
  const char* const programs[] = {
      "0\n12345.67+\n45837.75+\n1+\n_2.5+\n.5-\n3*\np\n",
      "1 2 3 4 5 6 7 8 9 10 ++++ +++ ++ d* p f",
      "5+ 6- 7* p",              // too few values: the commands report it
      "[a]5+ [b]6- [c]7* 8d f",  // a string below: likewise
      "999999999999999999 1+p 9999999999999999999 1+p 99999999999999999999 1-p",
      "123456789012345678.5 1+p .000000000000000001 2*p",
      "1F+ 2A p 16i 1F+ FF p",  // digits A-F continue a number
      "12#c\n3+p 4.5#c\n6 f",   // a comment inside a number
      "1.2.3+p 4..5 f . _. _ 1 f",
      "7_3+p 5_p __3 f",
      "2\xC3\xA9+p 3\xFF",  // a number before a character of two bytes, and before a bad byte
      "1\xE2\x82",          // the end of input inside a character
      "4 5?1+p\n6+p\n",     // `?` takes the rest of the line from the same buffer
      "1 2+q 3 4+",         // nothing after q is read
      "9 2 1Q 8+",
      "1 sa 2+ la+ p",  // a register name is no blank
      "3 s+ 4 l+ + p",
      "[1 2+]x 3+p",
      "[5 6",  // a string left open keeps the digits
  };
  std::mt19937_64 rnd(7);
  for (const char* program : programs) {
    for (const Reads& reads : splits(rnd, std::char_traits<char>::length(program))) {
      SCOPED_TRACE(::testing::PrintToString(std::string(program)) + " buffer " +
                   std::to_string(reads.capacity) + " fail at " + std::to_string(reads.fail_at));
      expect_alike(program, reads);
    }
  }
}

// The shortcuts give what the commands are specified to give, in any buffer.
TEST(ByteStreams, ShortcutResultsAndErrors) {
  const struct {
    const char* program;
    const char* output;
    const char* stack;  // after the program, with an open number finished
  } cases[] = {
      {"0\n12345.67+\n45837.75+\np\n", "58183.42\n", "[58183.42]"},
      {"1.50 2+p", "3.50\n", "[3.50]"},
      {"10 2.5-p 3.25*p", "7.5\n24.375\n", "[24.375]"},
      {"007 .5 _.5 12. . _0 f", "0\n0\n12\n-.5\n.5\n7\n", "[7 .5 -.5 12 0 0]"},
      {"5+ 5+p", "calc: stack empty\n10\n", "[10]"},
      {"[a]5+", "calc: non-numeric value\n", "[\"a\" 5]"},
      {"1F 1+p", "26\n", "[26]"},
      {"12#c\n3 1+p", "124\n", "[124]"},
      {"1.2.3+p", "1.5\n", "[1.5]"},
      {"3_4+p", "-1\n", "[-1]"},
      {"2 d d**p", "8\n", "[8]"},
      {"1 2 3", "", "[1 2 3]"},
      {"123456789012345678901234567890 1+p", "123456789012345678901234567891\n",
       "[123456789012345678901234567891]"},
      {"1 2+q 3 4+p", "", "[3]"},
  };
  for (const auto& c : cases) {
    for (const std::size_t capacity : {std::size_t{8192}, std::size_t{1}, std::size_t{4}}) {
      SCOPED_TRACE(::testing::PrintToString(std::string(c.program)) + " buffer " +
                   std::to_string(capacity));
      const StreamRun r = run(c.program, Reads{capacity, {}}, true);
      EXPECT_EQ(r.output, c.output);
      EXPECT_EQ(r.stack, c.stack);
    }
  }
}

}  // namespace
}  // namespace kelvo
