// The embedding interface: the state, its interpreter, the output writer and
// the `?` line source behind the small stable facade of <kelvo/kelvo.h>.
#include "kelvo/kelvo.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "commands/parameters.h"
#include "commands/printing.h"
#include "commands/register_commands.h"
#include "embed/error_code.h"
#include "engine/interpreter.h"
#include "integer/memory_functions.h"
#include "integer/parallel.h"
#include "io/line_reader.h"
#include "io/output_writer.h"
#include "io/utf8.h"
#include "io/version.h"
#include "number/entry.h"
#include "number/format.h"
#include "number/literal.h"

namespace kelvo {

static_assert(KELVO_VERSION_NUMBER == kVersionNumber &&
                  std::string_view(KELVO_VERSION_STRING) == kVersionText,
              "kelvo.h states another version than the project's: set the same in both");

namespace {

class HandlerSink final : public Sink {
 public:
  explicit HandlerSink(Embedded::OutputHandler handler) : handler_(std::move(handler)) {}
  std::optional<std::string> deliver(std::string_view first, std::string_view second) override {
    if (!first.empty()) handler_(first);
    if (!second.empty()) handler_(second);
    return std::nullopt;
  }

 private:
  Embedded::OutputHandler handler_;
};

class SourceLines final : public LineReader {
 public:
  std::optional<std::string> read_line(std::string& line) override {
    if (!source) return std::nullopt;
    if (std::optional<std::string> text = source()) line += *text;
    return std::nullopt;
  }
  Embedded::LineSource source;
};

/// How many bytes at the end of `head` then `text` are the start of a
/// character that later bytes could still complete (0 to 3): a lead byte
/// and the continuation bytes that may follow it, fewer than it needs.
std::size_t unfinished_tail(std::string_view head, std::string_view text) {
  // The last three bytes of the two, in order.
  std::array<char, 3> last{};
  std::size_t n = 0;
  const std::size_t from_head = text.size() < 3 ? std::min(head.size(), 3 - text.size()) : 0;
  for (std::size_t i = head.size() - from_head; i < head.size(); ++i) last[n++] = head[i];
  for (std::size_t i = text.size() - std::min<std::size_t>(text.size(), 3); i < text.size(); ++i) {
    last[n++] = text[i];
  }
  for (std::size_t k = 1; k <= n; ++k) {
    const auto b = static_cast<unsigned char>(last[n - k]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::string_view start(last.data() + (n - k), k);
    return utf8_lead_length(b) > k && utf8_valid_prefix(start) == k ? k : 0;
  }
  return 0;
}

/// The bytes kept from the last text, then the new text: one input, so
/// that a character cut between the two is read whole.
class JoinedBytes {
 public:
  JoinedBytes(std::string_view head, std::string_view body) : rest_(head), next_(body) {
    move_on();
  }
  int peek() {
    move_on();
    return rest_.empty() ? kBytesEnd : static_cast<unsigned char>(rest_.front());
  }
  const unsigned char* buffered(std::size_t& count) const {
    count = rest_.size();
    return reinterpret_cast<const unsigned char*>(rest_.data());
  }
  void skip(std::size_t n) { rest_.remove_prefix(n); }
  const std::string& error_text() const { return none_; }

 private:
  void move_on() {
    if (rest_.empty()) {
      rest_ = next_;
      next_ = {};
    }
  }
  std::string_view rest_;
  std::string_view next_;
  std::string none_;
};

/// An integer given to a typed call, as its text ("-1").
std::string integer_text(detail::AnyInteger v) {
  std::string text(v.negative ? 1 : 0, '-');
  text += std::to_string(v.magnitude);
  return text;
}

/// The value of `v` when it is from `low` to `high`.
std::optional<std::uint32_t> in_range(detail::AnyInteger v, std::uint32_t low, std::uint32_t high) {
  if (v.negative || v.magnitude < low || v.magnitude > high) return std::nullopt;
  return static_cast<std::uint32_t>(v.magnitude);
}

constexpr std::uint32_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();

/// The number written in `decimal` (see Item::number), formed by number
/// entry in base ten, as the calculator forms a number typed.
Number parse_decimal(std::string_view decimal) {
  // Typed, a number is signed by `_`; here `-` may stand for it.
  std::string_view body = decimal;
  NumberEntry entry;
  const bool dash = !body.empty() && body.front() == '-';
  if (dash) {
    entry.set_negative();
    body.remove_prefix(1);
  }
  // Decimal digits only, and at least one (a sign or a point alone, though
  // typed, would be a number).
  struct DecimalDigits {
    NumberEntry& entry;
    bool any = false;
    bool other = false;
    void sign() { entry.set_negative(); }
    void point_at(const char*) { entry.add_point(); }
    const char* digits(const char* p, const char* end) {
      const char* q = p;
      while (q != end && is_decimal_digit(static_cast<unsigned char>(*q))) ++q;
      any = any || q != p;
      entry.add_digit_chars(p, static_cast<std::size_t>(q - p));
      return q;
    }
  } digits{entry};
  const char* const end = body.data() + body.size();
  const LiteralStart start{!dash, false};
  if (body.empty() || scan_literal(body.data(), end, digits, start) != end || !digits.any) {
    throw std::invalid_argument(message_text({ErrorKind::NotADecimal, 0, std::string(decimal)}));
  }
  return *entry.finish(10);
}

std::optional<std::int64_t> exact_integer(const Number& n) {
  if (!n.is_whole()) return std::nullopt;
  static_assert(sizeof(long) == sizeof(std::int64_t), "GMP's signed long is the 64-bit integer");
  const Number whole = n.shift() == 0 ? n : n.rescale(0);
  const mpz_class& v = whole.unscaled();
  if (!v.fits_slong_p()) return std::nullopt;
  return static_cast<std::int64_t>(v.get_si());
}

}  // namespace

std::optional<ErrorCode> code_of(ErrorKind kind) {
  switch (kind) {
  case ErrorKind::StackEmpty: return ErrorCode::StackEmpty;
  case ErrorKind::NonNumeric: return ErrorCode::NonNumeric;
  case ErrorKind::DivideByZero: return ErrorCode::DivideByZero;
  case ErrorKind::RemainderByZero: return ErrorCode::RemainderByZero;
  case ErrorKind::NegativeExponent: return ErrorCode::NegativeExponent;
  case ErrorKind::RootOfString: return ErrorCode::RootOfString;
  case ErrorKind::RootOfNegative: return ErrorCode::RootOfNegative;
  case ErrorKind::BadQuitCount: return ErrorCode::BadQuitCount;
  case ErrorKind::BadIndex: return ErrorCode::BadIndex;
  case ErrorKind::ScaleRange: return ErrorCode::ScaleRange;
  case ErrorKind::ScaleOverflow: return ErrorCode::ScaleOverflow;
  case ErrorKind::InputBaseRange: return ErrorCode::InputBaseRange;
  case ErrorKind::OutputBaseRange: return ErrorCode::OutputBaseRange;
  case ErrorKind::OutputBaseOverflow: return ErrorCode::OutputBaseOverflow;
  case ErrorKind::BaseTooLarge: return ErrorCode::BaseTooLarge;
  case ErrorKind::TooLarge: return ErrorCode::TooLarge;
  case ErrorKind::ShiftTooLarge: return ErrorCode::ShiftTooLarge;
  case ErrorKind::RootTooCostly: return ErrorCode::RootTooCostly;
  case ErrorKind::InvalidRegister: return ErrorCode::InvalidRegister;
  case ErrorKind::EmptyRegister: return ErrorCode::EmptyRegister;
  case ErrorKind::EmptyStackRegister: return ErrorCode::EmptyStackRegister;
  case ErrorKind::Unimplemented: return ErrorCode::Unimplemented;
  case ErrorKind::ShellRefused: return ErrorCode::ShellRefused;
  case ErrorKind::NestingTooDeep: return ErrorCode::NestingTooDeep;
  case ErrorKind::ScaleInBase: return ErrorCode::ScaleInBase;
  case ErrorKind::ScaleInExponent: return ErrorCode::ScaleInExponent;
  case ErrorKind::ScaleInModulus: return ErrorCode::ScaleInModulus;
  case ErrorKind::LineReadFailed: return ErrorCode::LineReadFailed;
  case ErrorKind::LineNotUtf8: return ErrorCode::LineNotUtf8;
  case ErrorKind::LineTooLong: return ErrorCode::LineTooLong;
  case ErrorKind::InputFailed:
  case ErrorKind::InputReadFailed:
  case ErrorKind::InputCutShort:
  case ErrorKind::InputNotUtf8: return ErrorCode::InputFailed;
  case ErrorKind::Interrupted: return ErrorCode::Interrupted;
  case ErrorKind::OutOfMemory: return ErrorCode::OutOfMemory;
  case ErrorKind::StepLimit: return ErrorCode::StepLimit;
  case ErrorKind::MemoryLimit: return ErrorCode::MemoryLimit;
  // The front end alone opens files and reads options: a calculator never
  // reports these.
  case ErrorKind::FileOpenFailed:
  case ErrorKind::MissingOptionValue:
  // Texts that are no diagnostics at all.
  case ErrorKind::SystemError:
  case ErrorKind::OutputRefused:
  case ErrorKind::InternalFailure:
  case ErrorKind::NoProgramName:
  case ErrorKind::InputBaseArgument:
  case ErrorKind::OutputBaseArgument:
  case ErrorKind::ThreadsIgnored:
  case ErrorKind::NotADecimal:
  case ErrorKind::HistoryLinkBroken:
  case ErrorKind::HistoryNotRegular:
  case ErrorKind::HistoryHardLinked: break;
  }
  return std::nullopt;
}

namespace {

// A base that `i` or `o` would refuse, given to a setter: `refusal` with
// the base as its text.
std::invalid_argument invalid_base(Diagnostic refusal, std::string base) {
  refusal.text = std::move(base);
  return std::invalid_argument(message_text(refusal));
}

std::invalid_argument invalid_input_base(std::string base) {
  return invalid_base(Diagnostic{ErrorKind::InputBaseArgument, commands::kMaxInputBase, {}},
                      std::move(base));
}

}  // namespace

namespace {

// Whether calculators make memory that runs out inside GMP and FLINT an
// error of the call (set_memory_functions).
std::atomic<bool> memory_functions_wanted{true};

// Installed with the first calculator, before it holds any number.
bool take_memory_functions() {
  if (memory_functions_wanted.load(std::memory_order_relaxed)) {
    integer::install_gmp_memory_functions();
    integer::wrap_flint_memory_functions();
  }
  return true;
}

}  // namespace

struct Embedded::Impl {
  Impl(std::unique_ptr<Sink> s, StringSink* c, std::string name)
      : memory_functions(take_memory_functions()),
        sink(std::move(s)),
        collected(c),
        out(*sink),
        state(std::move(name), out),
        interpreter(state) {
    state.line_reader = &lines;
  }

  bool memory_functions;
  std::unique_ptr<Sink> sink;
  StringSink* collected;  // the sink itself when output is collected, else null
  OutputWriter out;
  State state;
  Interpreter interpreter;
  SourceLines lines;
  Interpreter::Limits limits;
  bool finished = false;
  /// The first bytes of a character that the last text ended in.
  std::string pending;
  /// While feed() or end_input() runs: a handler is being called back.
  bool running = false;

  /// Refuses a call that would change the state under the command that is
  /// calling a handler: the command may hold a value of the stack.
  void refuse_inside_run(const char* call) const {
    if (running) {
      throw std::logic_error(std::string("kelvo: ") + call +
                             " called from a handler while the calculator runs");
    }
  }

  class Run {
   public:
    explicit Run(Impl& m) : m_(m) { m_.running = true; }
    ~Run() { m_.running = false; }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

   private:
    Impl& m_;
  };

  /// Evaluates `in`, then delivers the output, counting the diagnostics.
  template <ByteSource B>
  FeedResult evaluate(B& in) {
    const std::size_t reported = state.reporter.count();
    InputEnd end;
    try {
      {
        const Run run(*this);
        end = interpreter.evaluate(in);
      }
      // An embedder reads the output when feed returns, so nothing may stay
      // in the buffer waiting for a line feed that might never come.
      out.flush();
    } catch (const std::bad_alloc&) {
      return out_of_memory(reported);
    }
    FeedResult result{FeedEnd::Done, state.reporter.count() - reported, std::nullopt};
    if (end.failed) {
      // The rest of the text is dropped, and so is what the scanner held
      // open when the bad bytes came (a string, a number, a comment, a
      // command waiting for its register name): the next text starts
      // afresh instead of vanishing into a string that nothing closes.
      interpreter.drop_open_input();
      result.end = FeedEnd::BadInput;
      return result;
    }
    if (end.interrupted) {
      // The interpreter has dropped what the scanner held open and
      // abandoned the running macros; the rest of the text goes with them.
      result.end = FeedEnd::Stopped;
      result.stop = code_of(end.stop);
      return result;
    }
    switch (end.outcome.kind) {
    case Outcome::Quit:
      finished = true;
      result.end = FeedEnd::Quit;
      break;
    case Outcome::QuitLevels: result.end = FeedEnd::LeftInput; break;
    case Outcome::Continue:
    case Outcome::RunMacro: break;
    }
    return result;
  }

  // Memory could not be had during a run. The exception has left every
  // macro that was running; what the scanner held open goes too, as after
  // an interrupt, and the stop is reported like any diagnostic. The report
  // and its delivery need a little memory of their own: without it, the
  // result still tells.
  FeedResult out_of_memory(std::size_t reported) {
    interpreter.drop_open_input();
    try {
      state.reporter.report(ErrorKind::OutOfMemory);
      out.flush();
    } catch (const std::bad_alloc&) {
    }
    return {FeedEnd::Stopped, state.reporter.count() - reported, ErrorCode::OutOfMemory};
  }

  // Items are made here, where Item's constructor may be called (a nested
  // class of its friend).
  static Item item_of(const Number& n) {
    return Item(false, to_text(n, 10), n.shift(), exact_integer(n));
  }
  static Item item_of(const Value& v) {
    if (v.is_string()) return Item(true, std::string(v.text()), 0, std::nullopt);
    return item_of(v.number());
  }
  static Value value_of(const Item& item) {
    if (item.is_string()) return Value::string(item.text());
    return parse_decimal(item.text());
  }
};

const char* version() noexcept { return KELVO_PROJECT_VERSION_TEXT; }
std::uint32_t version_number() noexcept { return kVersionNumber; }

Item Item::number(std::string_view decimal) {
  const Number n = parse_decimal(decimal);
  return Item(false, to_text(n, 10), n.shift(), exact_integer(n));
}

Item Item::number(std::int64_t value) { return from_integer(detail::any_integer(value)); }

Item Item::from_integer(detail::AnyInteger value) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::optional<std::int64_t> exact;
  if (value.magnitude <= kMax) {
    const auto m = static_cast<std::int64_t>(value.magnitude);
    exact = value.negative ? -m : m;
  } else if (value.negative && value.magnitude == kMax + 1) {
    exact = std::numeric_limits<std::int64_t>::min();
  }
  return Item(false, integer_text(value), 0, exact);
}

std::string Item::text_in_base(detail::AnyInteger base) const {
  const std::optional<std::uint32_t> b = in_range(base, 2, kMaxTextBase);
  if (!b) {
    throw std::invalid_argument("kelvo: number text needs a base from 2 to 36, not " +
                                integer_text(base));
  }
  if (is_string_) return text_;
  return to_text(parse_decimal(text_), *b);
}

Item Item::string(std::string bytes) { return Item(true, std::move(bytes), 0, std::nullopt); }

Embedded::Embedded(std::string program_name) {
  auto sink = std::make_unique<StringSink>();
  StringSink* collected = sink.get();
  impl_ = std::make_unique<Impl>(std::move(sink), collected, std::move(program_name));
}

Embedded::Embedded(OutputHandler on_output, std::string program_name)
    : impl_(std::make_unique<Impl>(std::make_unique<HandlerSink>(std::move(on_output)), nullptr,
                                   std::move(program_name))) {}

Embedded::~Embedded() = default;
Embedded::Embedded(Embedded&&) noexcept = default;
Embedded& Embedded::operator=(Embedded&&) noexcept = default;

FeedResult Embedded::feed(std::string_view text) {
  Impl& m = *impl_;
  m.refuse_inside_run("feed()");
  if (m.finished) return {FeedEnd::Quit, 0, std::nullopt};
  // A character cut by the end of the text is kept for the next one.
  const std::string head = std::move(m.pending);
  m.pending.clear();
  const std::size_t kept = unfinished_tail(head, text);
  if (kept > text.size()) {
    m.pending = head;
    m.pending += text;
    return {FeedEnd::Done, 0, std::nullopt};
  }
  const std::string_view tail = text.substr(text.size() - kept);
  JoinedBytes bytes(head, text.substr(0, text.size() - kept));
  FeedResult result = m.evaluate(bytes);
  // Any other end drops the rest of the text, the kept bytes with it.
  if (result.end == FeedEnd::Done) m.pending = tail;
  return result;
}

FeedResult Embedded::end_input() {
  Impl& m = *impl_;
  m.refuse_inside_run("end_input()");
  std::string cut = std::move(m.pending);
  m.pending.clear();
  if (m.finished) return {FeedEnd::Quit, 0, std::nullopt};
  // The input ends inside a character: read alone, its bytes are reported
  // as a file's would be, cut short.
  if (!cut.empty()) {
    TextBytes bytes(cut);
    return m.evaluate(bytes);
  }
  m.interpreter.finish_input();
  return {FeedEnd::Done, 0, std::nullopt};
}

void Embedded::reset() {
  Impl& m = *impl_;
  m.refuse_inside_run("reset()");
  State& state = m.state;
  std::vector<Value>().swap(state.stack);
  for (Register& r : state.registers) r = Register{};
  state.scale = 0;
  state.input_base = 10;
  state.output_base = 10;
  m.interpreter.drop_open_input();
  m.pending.clear();
  m.finished = false;
  // The memory account starts again from the emptied state.
  state.count_held(state.counting());
}

void Embedded::interrupt() noexcept { impl_->interpreter.request_stop(); }

void Embedded::set_step_limit(std::uint64_t commands) noexcept {
  impl_->limits.steps = commands;
  impl_->interpreter.set_limits(impl_->limits);
}

void Embedded::set_memory_limit(std::size_t bytes) noexcept {
  impl_->limits.memory = bytes;
  impl_->interpreter.set_limits(impl_->limits);
}

bool Embedded::finished() const { return impl_->finished; }

std::string Embedded::take_output() {
  StringSink* collected = impl_->collected;
  if (collected == nullptr) return {};
  std::string text = collected->text();
  collected->clear();
  return text;
}

std::size_t Embedded::depth() const { return impl_->state.depth(); }

std::vector<StackItem> Embedded::stack() const {
  const State& state = impl_->state;
  const std::uint32_t base = state.output_base <= kMaxTextBase ? state.output_base : 10;
  std::vector<StackItem> items;
  items.reserve(state.depth());
  for (auto it = state.stack.rbegin(); it != state.stack.rend(); ++it) {
    if (it->is_string()) {
      items.push_back({true, std::string(it->text())});
    } else {
      items.push_back({false, to_text(it->number(), base)});
    }
  }
  return items;
}

void Embedded::set_line_source(LineSource source) {
  impl_->refuse_inside_run("set_line_source()");
  impl_->lines.source = std::move(source);
}

void Embedded::set_error_handler(ErrorHandler handler) {
  impl_->refuse_inside_run("set_error_handler()");
  if (!handler) {
    impl_->state.reporter.set_listener(nullptr);
    return;
  }
  impl_->state.reporter.set_listener([handler = std::move(handler)](const Diagnostic& d) {
    handler(Error{code_of(d.kind).value_or(ErrorCode::InputFailed), message_text(d)});
  });
}

void Embedded::push(const Item& item) {
  impl_->refuse_inside_run("push()");
  impl_->state.push(Impl::value_of(item));
}

void Embedded::push_number(std::string_view decimal) {
  impl_->refuse_inside_run("push_number()");
  impl_->state.push(parse_decimal(decimal));
}

void Embedded::push_number(std::int64_t value) { push_integer(detail::any_integer(value)); }

void Embedded::push_integer(detail::AnyInteger value) {
  impl_->refuse_inside_run("push_number()");
  static_assert(sizeof(unsigned long) == sizeof(std::uint64_t), "GMP's unsigned long is 64 bits");
  mpz_class v(static_cast<unsigned long>(value.magnitude));
  if (value.negative) v = -v;
  impl_->state.push(Number(std::move(v), 0));
}

void Embedded::push_string(std::string_view bytes) {
  impl_->refuse_inside_run("push_string()");
  impl_->state.push(Value::string(std::string(bytes)));
}

std::optional<Item> Embedded::top() const {
  const Value* v = impl_->state.peek(0);
  if (v == nullptr) return std::nullopt;
  return Impl::item_of(*v);
}

std::optional<Item> Embedded::pop() {
  impl_->refuse_inside_run("pop()");
  if (impl_->state.depth() == 0) return std::nullopt;
  return Impl::item_of(impl_->state.take_top());
}

std::uint32_t Embedded::scale() const { return impl_->state.scale; }
void Embedded::set_scale(std::uint32_t scale) {
  impl_->refuse_inside_run("set_scale()");
  impl_->state.scale = scale;
}
void Embedded::set_scale_to(detail::AnyInteger scale) {
  const std::optional<std::uint32_t> s = in_range(scale, 0, kMaxU32);
  if (!s) {
    throw std::invalid_argument("kelvo: scale must be from 0 to 4294967295, not " +
                                integer_text(scale));
  }
  set_scale(*s);
}

std::uint32_t Embedded::input_base() const { return impl_->state.input_base; }
void Embedded::set_input_base(std::uint32_t base) {
  impl_->refuse_inside_run("set_input_base()");
  if (!commands::valid_input_base(base)) throw invalid_input_base(std::to_string(base));
  impl_->state.input_base = base;
}
void Embedded::set_input_base_to(detail::AnyInteger base) {
  const std::optional<std::uint32_t> b = in_range(base, 2, commands::kMaxInputBase);
  if (!b) throw invalid_input_base(integer_text(base));
  set_input_base(*b);
}

std::uint32_t Embedded::output_base() const { return impl_->state.output_base; }
void Embedded::set_output_base(std::uint32_t base) {
  impl_->refuse_inside_run("set_output_base()");
  if (!commands::valid_output_base(base)) {
    throw invalid_base(Diagnostic{ErrorKind::OutputBaseArgument, 0, {}}, std::to_string(base));
  }
  impl_->state.output_base = base;
}
void Embedded::set_output_base_to(detail::AnyInteger base) {
  if (!base.negative && base.magnitude > kMaxU32) {
    throw std::invalid_argument("kelvo: output base must be from 2 to 4294967295, not " +
                                integer_text(base));
  }
  if (!in_range(base, 2, kMaxU32)) {
    throw invalid_base(Diagnostic{ErrorKind::OutputBaseArgument, 0, {}}, integer_text(base));
  }
  set_output_base(static_cast<std::uint32_t>(base.magnitude));
}

unsigned char Embedded::register_name(detail::AnyInteger name, bool is_char) {
  // A negative char is a byte above 127.
  if (is_char && name.negative) return static_cast<unsigned char>(256 - name.magnitude);
  const std::optional<std::uint32_t> n = in_range(name, 0, UCHAR_MAX);
  if (!n) {
    throw std::invalid_argument("kelvo: a register name must be from 0 to 255, not " +
                                integer_text(name));
  }
  return static_cast<unsigned char>(*n);
}

std::optional<Item> Embedded::register_value(unsigned char name) const {
  const Value* v = commands::register_value(impl_->state, name);
  if (v == nullptr) return std::nullopt;
  return Impl::item_of(*v);
}

void Embedded::set_register(unsigned char name, const Item& value) {
  impl_->refuse_inside_run("set_register()");
  // Exactly what `s` does with the value on top of the stack.
  impl_->state.push(Impl::value_of(value));
  commands::store_fast(impl_->state, name);
}

void set_thread_count(unsigned count) noexcept { integer::set_thread_count(count); }

void set_memory_functions(bool install) noexcept {
  memory_functions_wanted.store(install, std::memory_order_relaxed);
}

}  // namespace kelvo
