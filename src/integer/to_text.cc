#include "integer/to_text.h"

#include <gmpxx.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "integer/fast_product.h"
#include "integer/newton_division.h"
#include "integer/radix_ladder.h"
#include "integer/task_pool.h"
#include "integer/thresholds.h"

namespace kelvo::integer {

namespace {

void release_gmp_text(char* text) {
  void (*release)(void*, std::size_t) = nullptr;
  mp_get_memory_functions(nullptr, nullptr, &release);
  release(text, std::strlen(text) + 1);
}

class TextWriter {
 public:
  TextWriter(const Ladder& ladder, const std::vector<Reciprocal>& reciprocals, int base)
      : ladder_(ladder), reciprocals_(reciprocals), base_(base) {}

  // x < P_j (j = -1 meaning below P_0 but written as D_0 wide), exactly
  // `width` digits with leading zeros at out.
  // x is used up: its limbs are given back once it is cut, so that a
  // value lives only until its halves are made, not until they are
  // written.
  void padded(mpz_class& x, int j, std::uint64_t width, char* out) const {
    if (j <= 0 || mpz_size(x.get_mpz_t()) < ladder_leaf_limbs()) {
      leaf(x.get_mpz_t(), width, out);
      give_back(x);
      return;
    }
    const auto below = static_cast<std::size_t>(j - 1);
    mpz_class q, r;
    cut(ladder_, below, reciprocal_of(below), q.get_mpz_t(), r.get_mpz_t(), x.get_mpz_t());
    give_back(x);
    const std::uint64_t low = ladder_.digits[below];
    both([&] { padded(q, j - 1, width - low, out); },
         [&] { padded(r, j - 1, low, out + (width - low)); });
  }

  void leaf(mpz_srcptr x, std::uint64_t width, char* out) const {
    if (mpz_sgn(x) == 0) {
      std::memset(out, '0', width);
      return;
    }
    char* text = mpz_get_str(nullptr, -base_, x);
    const std::size_t length = std::strlen(text);
    std::memset(out, '0', width - length);
    std::copy_n(text, length, out + (width - length));
    release_gmp_text(text);
  }

  const Reciprocal* reciprocal_of(std::size_t j) const {
    return reciprocals_[j].p == 0 ? nullptr : &reciprocals_[j];
  }

 private:
  const Ladder& ladder_;
  const std::vector<Reciprocal>& reciprocals_;
  int base_;
};

// A reciprocal for every level of `ladder` whose divisions take the fast
// path, all made at once: the top one is on the way of the first division,
// the others are ready long before their divisions.
std::vector<Reciprocal> make_reciprocals(const Ladder& ladder) {
  const std::size_t m = ladder.powers.size();
  std::vector<Reciprocal> reciprocals(m);  // sized once: the tasks write into it
  struct Make {
    Reciprocal* out;
    mpz_srcptr d;
    std::uint64_t p;
    void operator()() const { reciprocal(*out, d, p); }
  };
  std::deque<Make> makes;  // a deque never moves what it holds
  Group tasks;
  for (std::size_t j = 0; j < m; ++j) {
    const mpz_srcptr d = ladder.powers[j].get_mpz_t();
    const std::uint64_t nd = bits(d);
    if (nd < bits_from(threshold::divide)) continue;
    // A piece below B^(2D) shifted by tD is below c^D B^D: its quotient
    // by c^D has at most the bits of B^D.
    std::uint64_t quotient_bits = nd + ladder.shift(j) + 1;
    // The top level divides once: half the bits, in two chunks.
    if (j + 1 == m) quotient_bits = quotient_bits / 2 + 34;
    makes.push_back(Make{&reciprocals[j], d, quotient_bits + 40});
    if (j + 1 == m) {
      makes.back()();
    } else {
      tasks.offer(makes.back());
    }
  }
  tasks.wait();
  return reciprocals;
}

// The text is built right-aligned: the lowest digits first (the remainder
// of the top division), each cut along the leftmost path giving the next
// digits up, each cut's remainder a piece written by a task of its own.
class Conversion {
 public:
  Conversion(mpz_srcptr v, int base)
      : n_(mpz_sizeinbase(v, base)),
        base_(base),
        negative_(mpz_sgn(v) < 0),
        ladder_(build_ladder(n_, base)),
        reciprocals_(make_reciprocals(ladder_)),
        writer_(ladder_, reciprocals_, base) {
    *magnitude_ = *v;  // |v|, sharing v's limbs: only read
    magnitude_->_mp_size = std::abs(v->_mp_size);
  }

  std::string run(std::size_t spare) {
    mpz_srcptr x = magnitude_;
    for (std::size_t j = ladder_.powers.size(); j-- > 0;) {
      const bool cut_here = reaches(ladder_, j, x);
      if (cut_here) x = cut_piece(j, x);
      // Only the top division divides by the top power (each piece
      // divides by the powers below its own).
      if (j + 1 == ladder_.powers.size()) {
        give_back(ladder_.powers[j]);
        reciprocals_[j] = Reciprocal();
      }
      // The text's block is taken after the top division, whose products
      // are the largest part of the peak.
      if (end_ == nullptr) make_text(spare);
      if (cut_here) start_piece(pieces_.back());
    }
    if (end_ == nullptr) make_text(spare);  // no level at all
    tasks_.wait();
    finish(x);
    return std::move(text_);
  }

 private:
  struct Piece {
    const TextWriter* writer;
    mpz_class value;
    int level;
    std::uint64_t width;
    std::uint64_t from_end;  // digits of the text right of its own
    char* out = nullptr;     // where its digits go, once the text is made
    void operator()() { writer->padded(value, level, width, out); }
  };

  // Cuts x at level j: the remainder becomes a piece, the quotient the
  // value cut next.
  mpz_srcptr cut_piece(std::size_t j, mpz_srcptr x) {
    Piece& piece = pieces_.emplace_back();
    piece.writer = &writer_;
    piece.level = static_cast<int>(j);
    piece.width = ladder_.digits[j];
    piece.from_end = written_;
    written_ += piece.width;
    mpz_class q;
    cut(ladder_, j, writer_.reciprocal_of(j), q.get_mpz_t(), piece.value.get_mpz_t(), x);
    current_ = std::move(q);
    return current_.get_mpz_t();
  }

  void start_piece(Piece& piece) {
    piece.out = end_ - piece.from_end - piece.width;
    tasks_.offer(piece);
  }

  void make_text(std::size_t spare) {
    text_.assign(n_ + 1 + spare, '0');
    end_ = text_.data() + n_ + 1;
  }

  // The digits of x, which is below the lowest power (GMP's, unpadded), put
  // right before the pieces, a sign before them; the text is then cut to
  // the number's.
  void finish(mpz_srcptr x) {
    char* cursor = end_ - written_;
    char* head = mpz_get_str(nullptr, -base_, x);
    const std::size_t head_length = std::strlen(head);
    cursor -= head_length;
    std::copy_n(head, head_length, cursor);
    release_gmp_text(head);
    if (negative_) *--cursor = '-';
    const auto start = static_cast<std::size_t>(cursor - text_.data());
    const auto length = static_cast<std::size_t>(end_ - cursor);
    text_.erase(0, start);
    text_.resize(length);
  }

  std::uint64_t n_;
  int base_;
  bool negative_;
  Ladder ladder_;
  std::vector<Reciprocal> reciprocals_;
  TextWriter writer_;
  mpz_t magnitude_;
  std::string text_;
  char* end_ = nullptr;
  std::uint64_t written_ = 0;
  mpz_class current_;
  std::deque<Piece> pieces_;  // never moved: their tasks refer to them
  Group tasks_;               // last, so that it waits before the pieces go
};

}  // namespace

std::string to_text(mpz_srcptr v, int base, std::size_t spare) {
  Conversion conversion(v, base);
  return conversion.run(spare);
}

}  // namespace kelvo::integer
