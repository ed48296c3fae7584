#!/usr/bin/env python3
"""Calls of <kelvo/kelvo.h> that would lose their meaning must not compile:
a floating-point value, bool or a character where a number is taken. Each
misuse is compiled alone, as C++17 and as C++20, and must fail with its
first error on its own line; the same frame with the calls that are meant
to work must compile warning-free, so a failure is the misuse's and not the
frame's."""
import argparse
import os
import tempfile

from checks import check, main_guard, outcome

FRAME = """#include <kelvo/kelvo.h>

#include <cstdint>

void use(kelvo::Embedded& calc) {{
  (void)calc;
#line 1000 "misuse.cc"
  {call}
}}
"""

# What works: every integer type, exactly, and text.
CONTROL = """\
calc.push_number(1); calc.push_number(2u); calc.push_number(-3L); calc.push_number(4LL);
  calc.push_number(UINT64_MAX); calc.push_number(std::int8_t{-5}); calc.push_number(std::uint8_t{6});
  calc.push_number(short{7}); calc.push_number("1.25"); calc.push_number(INT64_MIN);
  (void)kelvo::Item::number(1); (void)kelvo::Item::number(UINT64_MAX); (void)kelvo::Item::number("0.1");
  calc.set_scale(5); calc.set_scale(5u); calc.set_scale(std::int64_t{5});
  calc.set_input_base(16); calc.set_output_base(std::uint64_t{16});
  (void)calc.register_value('a'); (void)calc.register_value(97); (void)calc.register_value(U'a');
  calc.set_register('a', kelvo::Item::number(1)); calc.set_register(255u, kelvo::Item::string("x"));
  (void)kelvo::Item::number(255).text_in(16); (void)kelvo::version(); (void)kelvo::version_number();
  (void)KELVO_VERSION_NUMBER; (void)KELVO_VERSION_STRING;"""

MISUSES = [
    "calc.push_number(2.5);",
    "calc.push_number(2.5f);",
    "calc.push_number(2.5L);",
    "calc.push_number('5');",
    "calc.push_number(true);",
    "calc.push_number(L'5');",
    "calc.push_number(u'5');",
    "calc.push_number(U'5');",
    "calc.push_number(static_cast<__int128>(5));",
    "calc.push_number(kelvo::FeedEnd::Quit);",
    "enum Plain { kOne = 1 }; calc.push_number(kOne);",
    "enum Plain { kOne = 1 }; calc.set_scale(kOne);",
    "(void)kelvo::Item::number(0.1);",
    "(void)kelvo::Item::number('5');",
    "(void)kelvo::Item::number(false);",
    "calc.set_scale(2.5);",
    "calc.set_scale('5');",
    "calc.set_scale(true);",
    "calc.set_input_base(16.0);",
    "calc.set_input_base('8');",
    "calc.set_output_base('A');",
    "calc.set_output_base(false);",
    "(void)calc.register_value(97.0);",
    "(void)calc.register_value(true);",
    "(void)calc.register_value(static_cast<__int128>(97));",
    "calc.set_register(97.0, kelvo::Item::number(1));",
    "(void)kelvo::Item::number(1).text_in(16.0);",
    "(void)kelvo::Item::number(1).text_in('a');",
]
# char8_t is a type of its own from C++20 on.
MISUSES_20 = [
    "calc.push_number(u8'5');",
    "calc.set_scale(u8'5');",
]
STRICT = ["-Wall", "-Wextra", "-pedantic", "-Werror", "-Wconversion", "-Wsign-conversion",
          "-Wold-style-cast", "-Wshadow"]


def compile_call(a, tmp, std, call):
    """The compiler's status and messages for `call` in the frame."""
    source = os.path.join(tmp, "use.cc")
    with open(source, "w") as f:
        f.write(FRAME.format(call=call))
    return outcome([a.cxx, std, *STRICT, "-fsyntax-only", f"-I{a.include}", source])


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cxx", required=True)
    p.add_argument("--include", required=True)
    a = p.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        for std, misuses in [("-std=c++17", MISUSES), ("-std=c++20", MISUSES + MISUSES_20)]:
            status, out = compile_call(a, tmp, std, CONTROL)
            check(status == 0, f"{std}: the calls meant to work do not compile:\n{out}")
            for call in misuses:
                status, out = compile_call(a, tmp, std, call)
                errors = [line for line in out.splitlines() if "error:" in line]
                check(status != 0, f"{std}: compiles: {call}")
                check(errors and "misuse.cc:1000:" in errors[0],
                      f"{std}: {call} fails elsewhere than on its own line:\n{out}")
    print(f"{len(MISUSES) * 2 + len(MISUSES_20)} misuses refused")


if __name__ == "__main__":
    main_guard(main)
