// The embedding interface: the state, its interpreter, the output writer and
// the `?` line source behind the small stable facade of <kelvo/kelvo.h>.
#include "kelvo/kelvo.h"

#include <utility>

#include "commands/printing.h"
#include "engine/interpreter.h"
#include "io/line_reader.h"
#include "io/output_writer.h"
#include "number/parallel.h"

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
  bool finished = false;
};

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

FeedEnd Embedded::feed(std::string_view text) {
  if (impl_->finished) return FeedEnd::Quit;
  TextBytes bytes(text);
  const InputEnd end = impl_->interpreter.evaluate(bytes);
  // An embedder reads the output when feed returns, so nothing may stay in
  // the buffer waiting for a line feed that might never come.
  impl_->out.flush();
  if (end.failed) return FeedEnd::BadInput;
  switch (end.outcome.kind) {
  case Outcome::Quit: impl_->finished = true; return FeedEnd::Quit;
  case Outcome::QuitLevels: return FeedEnd::LeftInput;
  case Outcome::Continue:
  case Outcome::RunMacro: break;
  }
  return FeedEnd::Done;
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
      items.push_back({false, it->number().to_text(base)});
    }
  }
  return items;
}

void Embedded::set_line_source(LineSource source) { impl_->lines.source = std::move(source); }

void set_thread_count(unsigned count) { parallel::set_thread_count(count); }

}  // namespace kelvo
