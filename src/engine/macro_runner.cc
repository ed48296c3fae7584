#include "engine/macro_runner.h"

#include <string>
#include <utility>
#include <vector>

namespace kelvo {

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
      f.count_tail();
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

std::uint64_t Interpreter::held_bytes() const {
  const std::uint64_t frames = frames_ != nullptr ? frames_->capacity() * sizeof(Frame) : 0;
  return state_.held_bytes() + frames;
}

Outcome Interpreter::run_macro(const Outcome& request) {
  std::vector<Frame> frames;
  // For the memory limit, which counts them.
  struct Watched {
    const std::vector<Frame>*& frames;
    ~Watched() { frames = nullptr; }
  } watched{frames_ = &frames};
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

Outcome Interpreter::run_frame_tokens(Frame& f) {
  FrameTokens tokens(f);
  return run_tokens(tokens);
}

}  // namespace kelvo
