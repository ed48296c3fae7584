#include "engine/interpreter.h"

#include <string_view>
#include <utility>

#include "commands/stack.h"
#include "commands/table.h"
#include "io/utf8.h"

namespace kelvo {

Outcome Interpreter::dispatch(const Scanned& k) {
  switch (k.kind) {
  case Scanned::Nothing: break;
  case Scanned::Command: return run_command(k.c);
  case Scanned::RegisterCommand: return run_register_command(k.command, k.c, k.negated);
  case Scanned::ShellRefused: return commands::fail(state_, ErrorKind::ShellRefused);
  }
  return {};
}

Outcome Interpreter::run_command(char32_t c) {
  if (c < 128) {
    if (Command run = command_table()[c]) return run(state_);
  }
  return commands::fail(state_, Diagnostic{ErrorKind::Unimplemented, c, {}});
}

Outcome Interpreter::run_register_command(char32_t command, char32_t name, bool negated) {
  return register_command_table()[command](state_, name, negated);
}

void Interpreter::push_literal(const Token& t) {
  if (state_.input_base_is_ten()) {
    typed().push(t.number);
  } else {
    typed().push(literal_value(t.literal_from(), t.literal_to(), state_.input_base));
  }
}

Outcome Interpreter::run_general(const Token& t) {
  const auto name = static_cast<unsigned char>(t.name);
  const auto compare_name = static_cast<unsigned char>(t.compare_name);
  switch (t.op) {
  case Token::Literal: push_literal(t); return {};
  case Token::String: typed().push(t.text); return {};
  case Token::JoinNumber:
    push_literal(t);
    return run_command(static_cast<unsigned char>(t.command));
  case Token::DuplicateCompare:
    commands::duplicate_top(state_);
    push_literal(t);
    return run_register_command(static_cast<unsigned char>(t.command), compare_name, t.negated);
  case Token::LoadCompare:
    run_register_command('l', name, false);
    push_literal(t);
    return run_register_command(static_cast<unsigned char>(t.command), compare_name, t.negated);
  case Token::Load:
  case Token::Store:
  case Token::Compare:
  case Token::RegisterCommand:
    return run_register_command(static_cast<unsigned char>(t.command), name, t.negated);
  case Token::Fast:
  case Token::Duplicate:
  case Token::Command: break;
  }
  return run_command(static_cast<unsigned char>(t.command));
}

std::shared_ptr<const TokenCode> Interpreter::compiled(const SharedText& text) {
  if (!use_tokens_ || !text) return nullptr;
  const std::string* key = text.get();
  CompiledSlot& slot =
      compiled_cache_[(reinterpret_cast<std::uintptr_t>(key) >> 4) % kCompiledSlots];
  if (slot.key == key && !slot.owner.expired()) return slot.code;
  slot.key = key;
  slot.owner = text;
  slot.code = TokenCode::compile(*text);
  return slot.code;
}

void Interpreter::take_interrupt() {
  *interrupt_ = 0;
  scanner_.reset();
  interrupted_ = true;
  state_.reporter.report(ErrorKind::Interrupted);
}

// ---- Macros: frames, tail replacement, quit counts.

void Interpreter::open_frame(std::vector<Frame>& frames, const Outcome& o) {
  scanner_.forget_pending();  // a command left waiting does not reach into the macro
  frames.push_back(Frame{o.macro, 0, 0, o.from_line, nullptr, 0});
  // A line read by `?` is run once; it is not worth its tokens.
  if (!o.from_line) frames.back().code = compiled(o.macro);
}

// A quit leaving a run becomes the result of the character that started
// that run, in the frame below. Each run it leaves takes off its own tail
// count.
bool Interpreter::leave_frame(std::vector<Frame>& frames, Outcome& o) {
  const std::uint32_t t = frames.back().tail;
  const bool from_line = frames.back().from_line;
  frames.pop_back();
  if (o.levels > t) {
    o.levels -= t;
  } else {
    o = Outcome{};
  }
  if (from_line && o.kind == Outcome::QuitLevels) {
    // The line read by `?` counts as one level for Q.
    if (o.levels <= 1) {
      o = Outcome{};
    } else {
      --o.levels;
    }
  }
  return frames.empty();
}

bool Interpreter::act(std::vector<Frame>& frames, Outcome& o) {
  for (;;) {
    Frame& f = frames.back();
    if (o.kind == Outcome::Continue) return false;
    if (o.kind != Outcome::RunMacro) {
      if (leave_frame(frames, o)) return true;
      continue;
    }
    if (!o.from_line && f.pos == f.text->size()) {
      // Tail replacement: the loop that calls itself last stays in one
      // frame. The same text again keeps its tokens.
      if (!f.code || o.macro.get() != f.text.get()) f.code = compiled(o.macro);
      f.next_token = 0;
      f.text = std::move(o.macro);
      f.pos = 0;
      count_tail(f);
      return false;
    }
    if (frames.size() >= kMaxMacroDepth) {
      state_.reporter.report(ErrorKind::NestingTooDeep, std::to_string(kMaxMacroDepth));
      o = Outcome{};
      return true;
    }
    open_frame(frames, o);
    return false;
  }
}

/// The top frame's text as the character step reads it.
class Interpreter::FrameChars {
 public:
  explicit FrameChars(Frame& f) : f_(f), text_(*f.text) {}
  const char* pos() const { return text_.data() + f_.pos; }
  const char* end() const { return text_.data() + text_.size(); }
  void advance_to(const char* p) { f_.pos = static_cast<std::size_t>(p - text_.data()); }
  bool next_char(char32_t& c, Reporter&) {
    c = utf8_decode(text_, f_.pos);
    return true;
  }
  // A command reads no frame's text.
  static void save() {}
  static void resume() {}

 private:
  Frame& f_;
  const std::string& text_;
};

Outcome Interpreter::run_macro(const Outcome& request) {
  std::vector<Frame> frames;
  open_frame(frames, request);
  while (!frames.empty()) {
    Frame& f = frames.back();
    Outcome o;
    if (f.code) {
      // A nested run may have left a number, string or comment open; from
      // then on the characters of this text are fed one by one.
      if (!scanner_.clean()) {
        f.code.reset();
        continue;
      }
      o = run_frame_tokens(f);
    } else if (f.pos >= f.text->size()) {
      frames.pop_back();  // a finished run is Continue for its caller
      continue;
    } else {
      FrameChars chars(f);
      step_char(chars, o);
    }
    if (interrupted_) return {};  // every running macro is abandoned
    if (o.kind != Outcome::Continue && act(frames, o)) return o;
  }
  return {};
}

}  // namespace kelvo
