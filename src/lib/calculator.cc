#include "lib/calculator.h"

#include <limits>
#include <utility>

#include "lib/char_quote.h"
#include "lib/commands.h"
#include "lib/compiled_macro.h"
#include "lib/dispatch.h"
#include "lib/scanner_chars.h"
#include "lib/utf8.h"

namespace kelvo {

namespace {

constexpr std::string_view kShellRefused = "running shell commands is not supported";

struct Frame {
  SharedText text;
  std::size_t pos = 0;
  std::uint32_t tail = 0;
  bool from_line = false;
  /// The text's tokens while they run it; pos is then the end of the last
  /// token run, where the character path takes over.
  std::shared_ptr<const CompiledMacro> code;
  std::size_t next_token = 0;
};

// One more tail replacement in the frame. The count saturates, which keeps
// "n > t" exact for every 32-bit quit count.
void count_tail(Frame& f) {
  if (f.tail != std::numeric_limits<std::uint32_t>::max()) ++f.tail;
}

}  // namespace

Calculator::Calculator(std::string name) : program_name(std::move(name)) {}

Result<Value> Calculator::pop() {
  if (stack.empty()) return Error{"stack empty"};
  Value v = std::move(stack.back());
  stack.pop_back();
  return v;
}

void Calculator::report_error(OutputWriter& out, std::string_view message) const {
  std::string line;
  line.reserve(program_name.size() + message.size() + 3);
  line += program_name;
  line += ": ";
  line += message;
  line += '\n';
  out.write(line);
}

Result<Outcome> Calculator::process_char(char32_t c, OutputWriter& out) {
  // 1. String collection: inside brackets nothing is interpreted.
  if (bracket_depth > 0) {
    if (c == '[') {
      ++bracket_depth;
    } else if (c == ']') {
      if (--bracket_depth == 0) {
        push(Value::string(std::move(string_buffer)));
        string_buffer.clear();
        return Outcome{};
      }
    }
    append_utf8(string_buffer, c);
    return Outcome{};
  }
  // 2-3. Comments come before pending commands and number entry, so both
  // survive a comment unchanged.
  if (in_comment) {
    if (c == '\n') in_comment = false;
    return Outcome{};
  }
  if (c == '#') {
    in_comment = true;
    return Outcome{};
  }
  if (pending != kNoPending) {
    const char32_t command = pending;
    pending = kNoPending;
    if (command != '!') {
      // 4. Whatever this character is, it names the register.
      Result<Outcome> r = Outcome{};
      if (RegisterCommand run = register_command_table()[command]) r = run(*this, out, c);
      negate_next = false;
      return r;
    }
    // 5. After `!` only a comparison may follow; anything else would be an
    // operating-system command, which is refused with the rest of the line.
    if (c != '<' && c != '>' && c != '=') {
      negate_next = false;
      in_comment = true;
      return Error{std::string(kShellRefused)};
    }
  } else {
    negate_next = false;
  }
  // 6. Number entry.
  if (const int d = digit_value(c); d >= 0) {
    entry.add_digit(static_cast<unsigned>(d), input_base);
    return Outcome{};
  }
  if (c == '.' && !entry.has_point()) {
    entry.add_point();
    return Outcome{};
  }
  if (!entry.idle()) finish_entry();
  // 7. Dispatch.
  return dispatch(c, out);
}

Result<Outcome> Calculator::dispatch(char32_t c, OutputWriter& out) {
  if (c < 128) {
    if (is_register_command(c)) {
      pending = c;
      return Outcome{};
    }
    if (Command run = command_table()[c]) return run(*this, out);
  }
  return Error{unimplemented_message(c)};
}

std::shared_ptr<const CompiledMacro> Calculator::compiled(const SharedText& text) {
  if (!use_compiled_macros || !text) return nullptr;
  const std::string* key = text.get();
  CompiledSlot& slot =
      compiled_cache_[(reinterpret_cast<std::uintptr_t>(key) >> 4) % kCompiledSlots];
  if (slot.key == key && !slot.owner.expired()) return slot.code;
  slot.key = key;
  slot.owner = text;
  slot.code = CompiledMacro::compile(*text);
  return slot.code;
}

Result<Outcome> Calculator::run_token(const MacroToken& token, const std::string& text,
                                      OutputWriter& out) {
  switch (token.kind) {
  case MacroToken::Literal:
    if (input_base == 10) {
      stack.emplace_back(token.number);
    } else {
      entry.add_digit_chars(text.data() + token.begin, token.end - token.begin);
      finish_entry();
    }
    return Outcome{};
  case MacroToken::String: stack.emplace_back(token.text); return Outcome{};
  case MacroToken::RegisterCommand: {
    Result<Outcome> r = Outcome{};
    const auto command = static_cast<unsigned char>(token.command);
    // As the characters would leave it: `!` sets the negation, and the
    // comparison's own character keeps it for its register name.
    negate_next = token.negated;
    if (RegisterCommand run = register_command_table()[command]) {
      r = run(*this, out, static_cast<unsigned char>(token.name));
    }
    negate_next = false;
    return r;
  }
  case MacroToken::Command: break;
  }
  return dispatch(static_cast<unsigned char>(token.command), out);
}

Outcome Calculator::run_macro(const Outcome& request, OutputWriter& out) {
  std::vector<Frame> frames;
  auto open_frame = [&](const Outcome& o) {
    pending = kNoPending;  // a command left waiting does not reach into the macro
    frames.push_back(Frame{o.macro, 0, 0, o.from_line, nullptr, 0});
    // A line read by `?` is run once; it is not worth its tokens.
    if (!o.from_line) frames.back().code = compiled(o.macro);
  };
  open_frame(request);

  // Acts on what the last character or token asked for. A quit leaving a
  // run becomes the result of the character that started that run, in the
  // frame below. True when run_macro is to return `o`.
  auto act = [&](Outcome& o) -> bool {
    Frame* f = &frames.back();
    for (;;) {
      if (o.kind == Outcome::Continue) return false;
      if (o.kind == Outcome::RunMacro) {
        if (!o.from_line && f->pos == f->text->size()) {
          // Tail replacement: the loop that calls itself last stays in one
          // frame. The same text again keeps its tokens.
          if (!f->code || o.macro.get() != f->text.get()) f->code = compiled(o.macro);
          f->next_token = 0;
          f->text = std::move(o.macro);
          f->pos = 0;
          count_tail(*f);
          return false;
        }
        if (frames.size() >= kMaxMacroDepth) {
          report_error(out,
                       "macro nesting too deep (more than 4000000 levels); "
                       "running macros abandoned");
          o = Outcome{};
          return true;
        }
        open_frame(o);
        return false;
      }
      // Quit or QuitLevels: each run it leaves takes off its own tail count.
      const std::uint32_t t = f->tail;
      const bool from_line = f->from_line;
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
      f = &frames.back();
    }
  };

  while (!frames.empty()) {
    Frame* f = &frames.back();
    if (f->code) {
      // A nested run may have left a number, string or comment open; from
      // then on the characters of this text are fed one by one.
      if (!scanner_clean()) {
        f->code.reset();
        continue;
      }
      // The tokens of the top frame run here one after another. The direct
      // paths never touch the scanner state and never change the frames
      // (the self-call below stays in the frame), so they loop without the
      // check above, with the place kept in locals; anything else saves the
      // place and goes round the outer loop.
      const MacroToken* const first = f->code->tokens().data();
      const MacroToken* const last = first + f->code->tokens().size();
      const MacroToken* next = first + f->next_token;
      for (;;) {
        if (next == last) {
          if (next != first) f->pos = next[-1].end;
          f->code.reset();
          break;
        }
        const MacroToken& token = *next++;
        const auto name = static_cast<unsigned char>(token.name);
        commands::Branch branch;
        // The token whose end the run has reached (the last of a fused step).
        const MacroToken* reached = &token;
        switch (token.op) {
        case MacroToken::PushNumber:
          if (input_base != 10) break;
          stack.emplace_back(token.number);
          continue;
        case MacroToken::PushString: stack.emplace_back(token.text); continue;
        case MacroToken::Add:
          if (commands::try_add(*this)) continue;
          break;
        case MacroToken::Subtract:
          if (commands::try_subtract(*this)) continue;
          break;
        case MacroToken::Multiply:
          if (commands::try_multiply(*this)) continue;
          break;
        case MacroToken::Divide:
          if (commands::try_divide(*this)) continue;
          break;
        case MacroToken::Duplicate: commands::duplicate_top(*this); continue;
        case MacroToken::Load:
          if (commands::try_load(*this, name)) continue;
          break;
        case MacroToken::Store:
          if (commands::try_store(*this, name)) continue;
          break;
        // The comparisons read the negation as the characters would leave
        // it; between tokens it is always clear.
        case MacroToken::IfLess:
        case MacroToken::IfGreater:
        case MacroToken::IfEqual:
          negate_next = token.negated;
          branch = token.op == MacroToken::IfLess      ? commands::try_if_less(*this, name)
                   : token.op == MacroToken::IfGreater ? commands::try_if_greater(*this, name)
                                                       : commands::try_if_equal(*this, name);
          negate_next = false;
          break;
        case MacroToken::JoinNumber:
          if (input_base != 10) break;
          if (commands::try_join_operand(*this, next->command, token.number)) {
            ++next;  // the operator's token too
          } else {
            stack.emplace_back(token.number);  // the operator then runs as its own token
          }
          continue;
        case MacroToken::DuplicateCompare:
        case MacroToken::LoadCompare: {
          const bool duplicate = token.op == MacroToken::DuplicateCompare;
          const MacroToken& operand = next[0];
          const MacroToken& comparison = next[1];
          if (input_base == 10) {
            const Value* value = duplicate ? peek(0) : commands::register_value(*this, name);
            negate_next = comparison.negated;
            branch = commands::try_if_operand(*this, value, operand.number, comparison.command,
                                              static_cast<unsigned char>(comparison.name));
            negate_next = false;
          }
          if (!branch.done) {
            // The first token alone, then the literal and the comparison.
            if (duplicate) {
              commands::duplicate_top(*this);
              continue;
            }
            if (commands::try_load(*this, name)) continue;
            break;
          }
          next += 2;
          reached = &comparison;
          break;
        }
        case MacroToken::Other: break;
        }
        if (branch.done && branch.run == nullptr) continue;
        if (branch.done && reached->ends_text && branch.run->get() == f->text.get()) {
          // The loop that calls itself last: what the tail replacement in
          // act does for the same text, without building a request.
          next = first;
          count_tail(*f);
          continue;
        }
        f->next_token = static_cast<std::size_t>(next - first);
        f->pos = reached->end;
        if (branch.done) {
          Outcome o = Outcome::run_macro(*branch.run);
          if (act(o)) return o;
          break;
        }
        Result<Outcome> r = run_token(token, *f->text, out);
        if (!r.ok()) {
          report_error(out, r.error().message);  // an error never stops a macro
        } else if (r.value().kind != Outcome::Continue) {
          Outcome o = std::move(r.value());
          if (act(o)) return o;
        }
        break;
      }
      continue;
    }
    if (f->pos >= f->text->size()) {
      frames.pop_back();  // a finished run is Continue for its caller
      continue;
    }
    const std::string& text = *f->text;
    if (bracket_depth == 0 && !in_comment && pending == kNoPending) {
      // A run of digits goes into the number at once: what process_char
      // would do with each of them.
      std::size_t end = f->pos;
      while (end < text.size() && is_digit(static_cast<unsigned char>(text[end]))) ++end;
      if (end > f->pos) {
        negate_next = false;
        entry.add_digit_chars(text.data() + f->pos, end - f->pos);
        f->pos = end;
        continue;
      }
    }
    const char32_t ch = utf8_decode(text, f->pos);
    // Most characters of a loop are digits and blanks.
    if (take_digit(ch) || take_separator(ch)) continue;
    Result<Outcome> r = process_char(ch, out);
    if (!r.ok()) {
      report_error(out, r.error().message);  // an error never stops a macro
      continue;
    }
    if (r.value().kind == Outcome::Continue) continue;
    Outcome o = std::move(r.value());
    if (act(o)) return o;
  }
  return Outcome{};
}

}  // namespace kelvo
