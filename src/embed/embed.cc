// The embedding interface: the state, its interpreter, the output writer and
// the `?` line source behind the small stable facade of <kelvo/kelvo.h>.
#include "kelvo/kelvo.h"

#include <climits>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "commands/parameters.h"
#include "commands/printing.h"
#include "commands/register_commands.h"
#include "engine/interpreter.h"
#include "integer/parallel.h"
#include "io/line_reader.h"
#include "io/output_writer.h"
#include "number/entry.h"
#include "number/literal.h"

namespace kelvo {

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

ErrorCode code_of(ErrorKind kind) {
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
  case ErrorKind::OutOfMemory:
  case ErrorKind::InputBaseArgument:
  case ErrorKind::OutputBaseArgument:
  case ErrorKind::ThreadsIgnored:
  case ErrorKind::NotADecimal:
  case ErrorKind::HistoryLinkBroken:
  case ErrorKind::HistoryNotRegular: break;
  }
  return ErrorCode::InputFailed;
}

// A base that `i` or `o` would refuse, given to a setter: `refusal` with
// the base as its text.
std::invalid_argument invalid_base(Diagnostic refusal, std::uint32_t base) {
  refusal.text = std::to_string(base);
  return std::invalid_argument(message_text(refusal));
}

}  // namespace

struct Embedded::Impl {
  Impl(std::unique_ptr<Sink> s, StringSink* c, std::string name)
      : sink(std::move(s)),
        collected(c),
        out(*sink),
        state(std::move(name), out),
        interpreter(state) {
    state.line_reader = &lines;
  }

  std::unique_ptr<Sink> sink;
  StringSink* collected;  // the sink itself when output is collected, else null
  OutputWriter out;
  State state;
  Interpreter interpreter;
  SourceLines lines;
  Interpreter::Limits limits;
  bool finished = false;

  // Items are made here, where Item's constructor may be called (a nested
  // class of its friend).
  static Item item_of(const Number& n) {
    return Item(false, n.to_text(10), n.shift(), exact_integer(n));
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

Item Item::number(std::string_view decimal) {
  const Number n = parse_decimal(decimal);
  return Item(false, n.to_text(10), n.shift(), exact_integer(n));
}

Item Item::number(std::int64_t value) { return Item(false, std::to_string(value), 0, value); }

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
  if (impl_->finished) return {FeedEnd::Quit, 0, std::nullopt};
  const std::size_t reported = impl_->state.reporter.count();
  TextBytes bytes(text);
  const InputEnd end = impl_->interpreter.evaluate(bytes);
  // An embedder reads the output when feed returns, so nothing may stay in
  // the buffer waiting for a line feed that might never come.
  impl_->out.flush();
  FeedResult result{FeedEnd::Done, impl_->state.reporter.count() - reported, std::nullopt};
  if (end.failed) {
    // The rest of the text is dropped, and so is what the scanner held open
    // when the bad bytes came (a string, a number, a comment, a command
    // waiting for its register name): the next text starts afresh instead
    // of vanishing into a string that nothing closes.
    impl_->interpreter.drop_open_input();
    result.end = FeedEnd::BadInput;
    return result;
  }
  if (end.interrupted) {
    // The interpreter has dropped what the scanner held open and abandoned
    // the running macros; the rest of the text goes with them.
    result.end = FeedEnd::Stopped;
    result.stop = code_of(end.stop);
    return result;
  }
  switch (end.outcome.kind) {
  case Outcome::Quit:
    impl_->finished = true;
    result.end = FeedEnd::Quit;
    break;
  case Outcome::QuitLevels: result.end = FeedEnd::LeftInput; break;
  case Outcome::Continue:
  case Outcome::RunMacro: break;
  }
  return result;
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

void Embedded::end_input() { impl_->interpreter.finish_input(); }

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
      items.push_back({false, it->number().to_text(base)});
    }
  }
  return items;
}

void Embedded::set_line_source(LineSource source) { impl_->lines.source = std::move(source); }

void Embedded::set_error_handler(ErrorHandler handler) {
  if (!handler) {
    impl_->state.reporter.set_listener(nullptr);
    return;
  }
  impl_->state.reporter.set_listener([handler = std::move(handler)](const Diagnostic& d) {
    handler(Error{code_of(d.kind), message_text(d)});
  });
}

void Embedded::push(const Item& item) { impl_->state.push(Impl::value_of(item)); }

void Embedded::push_number(std::string_view decimal) { impl_->state.push(parse_decimal(decimal)); }

void Embedded::push_number(std::int64_t value) {
  impl_->state.push(Number(mpz_class(static_cast<long>(value)), 0));
}

void Embedded::push_string(std::string_view bytes) {
  impl_->state.push(Value::string(std::string(bytes)));
}

std::optional<Item> Embedded::top() const {
  const Value* v = impl_->state.peek(0);
  if (v == nullptr) return std::nullopt;
  return Impl::item_of(*v);
}

std::optional<Item> Embedded::pop() {
  if (impl_->state.depth() == 0) return std::nullopt;
  return Impl::item_of(impl_->state.take_top());
}

std::uint32_t Embedded::scale() const { return impl_->state.scale; }
void Embedded::set_scale(std::uint32_t scale) { impl_->state.scale = scale; }

std::uint32_t Embedded::input_base() const { return impl_->state.input_base; }
void Embedded::set_input_base(std::uint32_t base) {
  if (!commands::valid_input_base(base)) {
    throw invalid_base(Diagnostic{ErrorKind::InputBaseArgument, commands::kMaxInputBase, {}}, base);
  }
  impl_->state.input_base = base;
}

std::uint32_t Embedded::output_base() const { return impl_->state.output_base; }
void Embedded::set_output_base(std::uint32_t base) {
  if (!commands::valid_output_base(base)) {
    throw invalid_base(Diagnostic{ErrorKind::OutputBaseArgument, 0, {}}, base);
  }
  impl_->state.output_base = base;
}

std::optional<Item> Embedded::register_value(unsigned char name) const {
  const Value* v = commands::register_value(impl_->state, name);
  if (v == nullptr) return std::nullopt;
  return Impl::item_of(*v);
}

void Embedded::set_register(unsigned char name, const Item& value) {
  // Exactly what `s` does with the value on top of the stack.
  impl_->state.push(Impl::value_of(value));
  commands::store_fast(impl_->state, name);
}

void set_thread_count(unsigned count) { integer::set_thread_count(count); }

}  // namespace kelvo
