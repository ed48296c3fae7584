#include "engine/interpreter.h"

#include <utility>

#include "commands/table.h"
#include "io/utf8.h"

namespace kelvo {

Outcome Interpreter::feed(char32_t c) {
  // 1. String collection: inside brackets nothing is interpreted.
  if (scanner_.bracket_depth > 0) {
    collect_string(c);
    return {};
  }
  // 2-3. Comments come before pending commands and number entry, so both
  // survive a comment unchanged.
  if (scanner_.in_comment) {
    if (c == '\n') scanner_.in_comment = false;
    return {};
  }
  if (c == '#') {
    scanner_.in_comment = true;
    return {};
  }
  if (scanner_.pending != Scanner::kNoPending) {
    const char32_t command = scanner_.pending;
    scanner_.pending = Scanner::kNoPending;
    const bool negated = scanner_.negate_next;
    scanner_.negate_next = false;
    // 4. Whatever this character is, it names the register.
    if (command != '!') return run_register_command(static_cast<char>(command), c, negated);
    // 5. After `!` only a comparison may follow; anything else would be an
    // operating-system command, which is refused with the rest of the line.
    if (c != '<' && c != '>' && c != '=') {
      scanner_.in_comment = true;
      return commands::fail(state_, ErrorKind::ShellRefused);
    }
    scanner_.negate_next = true;  // kept for the comparison's register name
  } else {
    scanner_.negate_next = false;
  }
  // 6. Number entry.
  if (const int d = digit_value(c); d >= 0) {
    scanner_.entry.add_digit(static_cast<unsigned>(d));
    return {};
  }
  if (c == '.' && !scanner_.entry.has_point()) {
    scanner_.entry.add_point();
    return {};
  }
  scanner_.finish_entry(state_);
  // 7. Dispatch.
  return dispatch(c);
}

void Interpreter::collect_string(char32_t c) {
  if (c == '[') {
    ++scanner_.bracket_depth;
  } else if (c == ']' && --scanner_.bracket_depth == 0) {
    state_.push(Value::string(std::move(scanner_.string_buffer)));
    scanner_.string_buffer.clear();
    return;
  }
  append_utf8(scanner_.string_buffer, c);
}

// The scanner's own characters, then the tables.
Outcome Interpreter::dispatch(char32_t c) {
  switch (c) {
  case ' ':
  case '\t':
  case '\n':
  case '\r': return {};
  case '[': scanner_.bracket_depth = 1; return {};
  case '!':
    scanner_.pending = '!';
    scanner_.negate_next = true;
    return {};
  // A point that reaches dispatch follows a number that already had one: it
  // starts the next number.
  case '.': scanner_.entry.add_point(); return {};
  // The sign belongs to the next number; one being typed was finished already.
  case '_': scanner_.entry.set_negative(); return {};
  default: break;
  }
  if (is_register_command(c)) {
    scanner_.pending = c;
    return {};
  }
  if (c < 128) {
    if (Command run = command_table()[c]) return run(state_);
  }
  return commands::fail(state_, Diagnostic{ErrorKind::Unimplemented, c, {}});
}

Outcome Interpreter::run_command(char c) { return dispatch(static_cast<unsigned char>(c)); }

Outcome Interpreter::run_register_command(char command, char32_t name, bool negated) {
  return register_command_table()[static_cast<unsigned char>(command)](state_, name, negated);
}

void Interpreter::push_literal(const Token& t) {
  if (state_.input_base_is_ten()) {
    state_.push(t.number);
  } else {
    scanner_.enter_literal(t.literal_from(), t.literal_to(), state_);
  }
}

Outcome Interpreter::run_general(const Token& t) {
  switch (t.op) {
  case Token::Literal: push_literal(t); return {};
  case Token::String: state_.push(t.text); return {};
  case Token::JoinNumber: push_literal(t); return run_command(t.command);
  case Token::DuplicateCompare:
    commands::duplicate_top(state_);
    push_literal(t);
    return run_register_command(t.command, static_cast<unsigned char>(t.compare_name), t.negated);
  case Token::LoadCompare:
    run_register_command('l', static_cast<unsigned char>(t.name), false);
    push_literal(t);
    return run_register_command(t.command, static_cast<unsigned char>(t.compare_name), t.negated);
  case Token::Load:
  case Token::Store:
  case Token::Compare:
  case Token::RegisterCommand:
    return run_register_command(t.command, static_cast<unsigned char>(t.name), t.negated);
  case Token::Add:
  case Token::Subtract:
  case Token::Multiply:
  case Token::Divide:
  case Token::Duplicate:
  case Token::Command: break;
  }
  return run_command(t.command);
}

std::shared_ptr<const TokenCode> Interpreter::compiled(const SharedText& text) {
  if (!use_tokens || !text) return nullptr;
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
  scanner_.pending = Scanner::kNoPending;  // a command left waiting does not reach into the macro
  frames.push_back(Frame{o.macro, 0, 0, o.from_line, nullptr, 0});
  // A line read by `?` is run once; it is not worth its tokens.
  if (!o.from_line) frames.back().code = compiled(o.macro);
}

// A quit leaving a run becomes the result of the character that started
// that run, in the frame below.
bool Interpreter::act(std::vector<Frame>& frames, Outcome& o) {
  for (;;) {
    Frame& f = frames.back();
    if (o.kind == Outcome::Continue) return false;
    if (o.kind == Outcome::RunMacro) {
      if (!o.from_line && f.pos == f.text->size()) {
        // Tail replacement: the loop that calls itself last stays in one
        // frame. The same text again keeps its tokens.
        if (!f.code || o.macro.get() != f.text.get()) f.code = compiled(o.macro);
        f.next_token = 0;
        f.text = std::move(o.macro);
        f.pos = 0;
        FrameTokens::count_tail(f);
        return false;
      }
      if (frames.size() >= kMaxMacroDepth) {
        state_.reporter.report(ErrorKind::NestingTooDeep);
        o = Outcome{};
        return true;
      }
      open_frame(frames, o);
      return false;
    }
    // Quit or QuitLevels: each run it leaves takes off its own tail count.
    const std::uint32_t t = f.tail;
    const bool from_line = f.from_line;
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
    if (frames.empty()) return true;
  }
}

Outcome Interpreter::step_text(Frame& f) {
  const std::string& text = *f.text;
  if (scanner_.plain()) {
    // A run of digits goes into the number at once: what the full order
    // would do with each of them.
    std::size_t end = f.pos;
    while (end < text.size() && is_digit(static_cast<unsigned char>(text[end]))) ++end;
    if (end > f.pos) {
      scanner_.negate_next = false;
      scanner_.entry.add_digit_chars(text.data() + f.pos, end - f.pos);
      f.pos = end;
      return {};
    }
  }
  const char32_t c = utf8_decode(text, f.pos);
  // Most characters of a loop are digits and blanks.
  if (scanner_.take_digit(c) || scanner_.take_blank(c, state_)) return {};
  return feed(c);
}

bool Interpreter::interrupt_stops_run(Frame& f) {
  if (!scanner_.clean() || f.text->find_first_not_of(" \t\n\r", f.pos) != std::string::npos) {
    return true;
  }
  f.pos = f.text->size();
  return false;
}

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
      // The pass after a loop's tail call, or after a nested run returned.
      if (interrupt_pending() && f.next_token < f.code->tokens().size()) {
        take_interrupt();
        return {};
      }
      FrameTokens tokens(f);
      o = run_tokens(tokens);
      if (interrupted_) return {};  // every running macro is abandoned
    } else if (f.pos >= f.text->size()) {
      frames.pop_back();  // a finished run is Continue for its caller
      continue;
    } else {
      if (interrupt_pending()) {
        if (interrupt_stops_run(f)) {
          take_interrupt();
          return {};
        }
        continue;  // only blanks were left, now passed over
      }
      o = step_text(f);
    }
    if (o.kind != Outcome::Continue && act(frames, o)) return o;
  }
  return {};
}

void Interpreter::finish_input() {
  // Number entry and a string exclude each other: `[` finishes the number
  // first. A comment can hold a number open (12#c then 3 gives 123).
  while (scanner_.bracket_depth > 0) collect_string(']');
  scanner_.finish_entry(state_);
  scanner_ = Scanner{};
}

void Interpreter::take_interrupt() {
  *interrupt_ = 0;
  scanner_ = Scanner{};
  interrupted_ = true;
  state_.reporter.report(ErrorKind::Interrupted);
}

InputEnd Interpreter::input_failure(std::string message) {
  state_.reporter.report(ErrorKind::InputFailed, std::move(message));
  return InputEnd{Outcome::quit(0), true};
}

}  // namespace kelvo
