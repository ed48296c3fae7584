#include "main/stack_view.h"

#include <cwchar>

#include "commands/printing.h"
#include "io/utf8.h"
#include "number/decimal.h"
#include "number/format.h"

namespace kelvo {

namespace {

// A text this long at most is converted whole: a few microseconds.
constexpr std::uint64_t kConvertedText = 256;
// 10^k is made for an exact comparison up to this k: some 0.2 ms.
constexpr std::uint64_t kExactPowerDigits = 100000;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

std::size_t char_width(char32_t c) {
  const int w = ::wcwidth(static_cast<wchar_t>(c));
  return w < 0 ? 1 : static_cast<std::size_t>(w);
}

const char kHex[] = "0123456789abcdef";

void append_escaped_byte(std::string& out, unsigned char b) {
  out += "\\x";
  out += kHex[b >> 4];
  out += kHex[b & 15];
}

// The pieces a string shows as, each with its width: what is printable as
// itself, everything else escaped, so the view never writes a control
// character to the terminal.
struct Piece {
  std::string text;
  std::size_t width;
};

Piece next_piece(std::string_view bytes, std::size_t& pos) {
  const auto b = static_cast<unsigned char>(bytes[pos]);
  Piece piece;
  if (b == '\n' || b == '\t') {
    piece.text = b == '\n' ? "\\n" : "\\t";
    ++pos;
  } else if (b < 0x20 || b == 0x7F) {
    append_escaped_byte(piece.text, b);
    ++pos;
  } else if (b < 0x80) {
    piece.text.assign(1, static_cast<char>(b));
    ++pos;
  } else {
    const std::size_t n = utf8_sequence_length(bytes.substr(pos));
    std::size_t at = pos;
    const char32_t c = n == 0 ? 0 : utf8_decode(bytes, at);
    if (n == 0 || ::wcwidth(static_cast<wchar_t>(c)) < 0) {
      // Not UTF-8, or a character the terminal has no glyph for: its bytes.
      const std::size_t taken = n == 0 ? 1 : n;
      for (std::size_t i = 0; i < taken; ++i) {
        append_escaped_byte(piece.text, static_cast<unsigned char>(bytes[pos + i]));
      }
      pos += taken;
    } else {
      piece.text.assign(bytes.substr(pos, n));
      piece.width = char_width(c);
      pos += n;
      return piece;
    }
  }
  piece.width = piece.text.size();
  return piece;
}

std::string digits_label(std::uint64_t count, const char* unit) {
  std::string label = "(";
  label += std::to_string(count);
  label += ' ';
  label += unit;
  label += ')';
  return label;
}

// The decimal digits of the unscaled magnitude when the value is held as
// them (nothing is converted), else null.
const std::string* held_decimal_digits(const Number& n) {
  const DecimalStore* held = n.decimal();
  return held != nullptr ? &held->digits : nullptr;
}

// The count of decimal digits that `p` writes in base ten for the number
// (sign and point aside), or 0 when it cannot be told cheaply.
std::uint64_t printed_decimal_digits(const Number& n) {
  std::uint64_t magnitude;
  if (const std::string* digits = held_decimal_digits(n)) {
    magnitude = digits->size();
  } else {
    magnitude = decimal_digit_count(n.unscaled());
    if (magnitude == 0) return 0;
  }
  return std::max<std::uint64_t>(magnitude, n.shift());
}

// "(N digits)" with what is exact in front of it within `width` columns.
std::string long_number_view(const Number& n, std::uint32_t base, std::size_t width) {
  const std::uint64_t digits = printed_decimal_digits(n);
  std::string label = digits == 0 ? digits_label(n.bit_length(), "bits")
                                  : digits_label(digits, base == 10 ? "digits" : "decimal digits");
  std::string sign = n.is_negative() ? "-" : "";
  // Leading digits come free only from a value held as its decimal digits,
  // and belong to the integer part only when the point is far off.
  const std::string* held = held_decimal_digits(n);
  std::string lead;
  if (base == 10 && held != nullptr && held->size() > n.shift()) {
    const std::size_t room =
        width > sign.size() + label.size() + 1 + 3 ? width - sign.size() - label.size() - 1 - 3 : 0;
    const std::size_t whole = held->size() - n.shift();
    lead = held->substr(0, std::min<std::size_t>({room, whole, 24}));
  }
  if (lead.empty()) return sign + label;
  return sign + lead + std::string(kEllipsis) + label;
}

}  // namespace

std::size_t display_width(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t pos = 0; pos < text.size();) width += char_width(utf8_decode(text, pos));
  return width;
}

std::string string_view_text(std::string_view bytes, std::size_t width) {
  std::string out = "[";
  std::size_t used = 1;
  // Where "…]" goes should the rest not fit: after the last piece that
  // leaves room for it.
  std::size_t cut = out.size();
  for (std::size_t pos = 0; pos < bytes.size();) {
    if (used + 2 <= width) cut = out.size();
    const Piece piece = next_piece(bytes, pos);
    // A run of characters of no width is cut too: the view is short work
    // whatever the string's length.
    if (used + piece.width + 1 > width || out.size() > 8 * width) {
      out.resize(cut);
      out += kEllipsis;
      out += ']';
      return out;
    }
    out += piece.text;
    used += piece.width;
  }
  out += ']';
  return out;
}

std::string number_view_text(const Number& n, std::uint32_t base, std::size_t width) {
  if (base > kMaxTextBase) return "(base " + std::to_string(base) + ")";
  if (text_length_bound(n, base) <= kConvertedText) {
    std::string text = to_text(n, base);
    if (text.size() <= width) return text;
    // Short enough to convert, too long to show: what `p` would write
    // begins with these digits.
    std::uint64_t digits = 0;
    for (const char c : text) digits += c != '-' && c != '.';
    std::string label = digits_label(digits, "digits");
    const std::size_t room = width > label.size() + 1 ? width - label.size() - 1 : 0;
    return text.substr(0, room) + std::string(kEllipsis) + label;
  }
  return long_number_view(n, base, width);
}

// ln x for x in [1, 2), as 2 atanh((x - 1) / (x + 1)): the ratio is below
// 1/3, so the series is exact to the last bit well within 40 terms. Written
// out rather than taken from the C library's, whose library the program
// would otherwise load at every start for this one call.
long double ln_of_1_to_2(long double x) {
  const long double y = (x - 1) / (x + 1);
  const long double y2 = y * y;
  long double term = y;
  long double sum = 0;
  for (int n = 1; n < 80; n += 2) {
    sum += term / static_cast<long double>(n);
    term *= y2;
  }
  return 2 * sum;
}

// log10(top * 2^(bits - 64)) - k for the top 64 bits `top` of a number of
// `bits` bits. log10 2 is split in a part of 24 bits, whose product with a
// bit count and difference with k are exact, and the rest, so that the gap
// keeps its precision however large the count.
long double log10_over_power(std::uint64_t top, std::uint64_t bits, std::uint64_t k) {
  constexpr long double kLog10Of2High = 5050445.0L / 16777216.0L;
  constexpr long double kLog10Of2Low = 1.548133349013561389472449302676819e-8L;
  constexpr long double kLn10 = 2.302585092994045684017991454684364208L;
  // top = 2^63 x with x in [1, 2).
  const long double x = static_cast<long double>(top) / 9223372036854775808.0L;
  const auto whole_bits = static_cast<long double>(bits - 1);
  return (whole_bits * kLog10Of2High - static_cast<long double>(k)) + whole_bits * kLog10Of2Low +
         ln_of_1_to_2(x) / kLn10;
}

std::uint64_t decimal_digit_count(const mpz_class& z) {
  const mpz_srcptr m = z.get_mpz_t();
  if (mpz_sgn(m) == 0) return 1;
  // GMP's count is exact or one too many: the question is whether |z|
  // reaches 10^(d-1).
  const std::uint64_t d = mpz_sizeinbase(m, 10);
  const std::uint64_t k = d - 1;
  const std::uint64_t bits = mpz_sizeinbase(m, 2);
  if (bits <= 64) {
    const std::uint64_t v = mpz_getlimbn(m, 0);
    std::uint64_t power = 1;
    for (std::uint64_t i = 0; i < k; ++i) power *= 10;
    return v >= power ? d : k;
  }
  // log10 |z| - k from its top 64 bits, good to about 1e-14 for any size a
  // number can have; only a value within a few parts in a billion of 10^k
  // is left undecided.
  mpz_class top;
  mpz_tdiv_q_2exp(top.get_mpz_t(), m, bits - 64);
  const long double gap = log10_over_power(mpz_getlimbn(top.get_mpz_t(), 0), bits, k);
  if (gap > 1e-9L) return d;
  if (gap < -1e-9L) return k;
  if (k > kExactPowerDigits) return 0;
  mpz_class power;
  mpz_ui_pow_ui(power.get_mpz_t(), 10, k);
  return mpz_cmpabs(m, power.get_mpz_t()) >= 0 ? d : k;
}

std::string stack_view_text(const State& state, std::size_t width) {
  const Value* top = state.peek(0);
  if (top == nullptr) return {};
  std::string out = std::to_string(state.depth()) + ": ";
  const std::size_t room = width > out.size() ? width - out.size() : 0;
  if (top->is_string()) {
    if (room < 3) return out;
    return out + string_view_text(top->text(), room);
  }
  return out + number_view_text(top->number(), state.output_base, room);
}

}  // namespace kelvo
