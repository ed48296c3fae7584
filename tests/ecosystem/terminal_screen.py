"""Typing at kelvo in a tmux window, the screen read as a person sees it: a
Tab pasted, a window that shrinks under a long line, the text a program
wrote before it reads a line, Ctrl-C while typing, lines in the history
that cannot be shown, and the stack in view beside the line typed."""
import os
import subprocess

from checks import check
from tmux_screen import Screen


def session(kelvo, tmp, home, argv=(), env=None, width=80):
    full = {"HOME": home, "KELVO_STACK_VIEW": "off"}
    full.update(env or {})
    screen = Screen(tmp, [kelvo, *argv], full, width=width)
    screen.wait_until_reading()
    return screen


def ended_ok(screen, what):
    status = screen.end()
    check(status == 0, f"{what}: exit status {status}:\n{screen.text()}")


def tab_is_a_blank(kelvo, tmp, home):
    """A Tab, pasted or typed, is part of the line and a blank to the
    calculator, as in a file; the history keeps it as typed."""
    history = os.path.join(tmp, "tab-history")
    s = session(kelvo, tmp, home, env={"KELVO_HISTORY": history})
    try:
        s.paste("10\t20\t30++p\r")
        s.wait_for("60")
        s.type("1\t2+p\n")
        s.wait_for("3")
        ended_ok(s, "Tab")
        screen = s.text()
        check("stack empty" not in screen and "102030" not in screen, f"a Tab was lost:\n{screen}")
        with open(history, "rb") as f:
            check(f.read() == b"10\t20\t30++p\n1\t2+p\n", "the history lost a Tab")
    finally:
        s.close()


def line_redrawn_after_resize(kelvo, tmp, home):
    """An 80-column line, the cursor inside it, and the window shrinks from
    120 columns to 40: the line is shown once, wrapped at the new width, and
    the keys typed next go in where the cursor is."""
    line = "[" + "".join(chr(ord("a") + i % 26) for i in range(78)) + "]"
    s = session(kelvo, tmp, home, width=120)
    try:
        s.type("[ready]p\n")
        s.wait_for("ready")
        s.wait_until_reading()
        s.type(line)
        s.wait_for(line)
        s.keys(*["Left"] * 10)
        s.resize(40)
        s.type("XY")
        edited = line[:70] + "XY" + line[70:]
        pieces = [edited[i:i + 40] for i in range(0, len(edited), 40)]

        def shown_once(rows):
            starts = [i for i, r in enumerate(rows) if r.startswith("[abcdefghij")]
            return len(starts) == 1 and rows[starts[0]:starts[0] + len(pieces)] == pieces

        s.wait_for(shown_once, f"the line wrapped at 40 columns: {pieces}")
        s.keys("C-e")
        s.type("p\n")
        s.wait_for(edited[1:41], "the string printed")
        ended_ok(s, "resize")
    finally:
        s.close()


def written_text_is_the_prompt(kelvo, tmp, home):
    """What kelvo wrote on the line before a read (`[n: ]n ?`) stays when
    the line is edited, even by more Backspaces than keys typed."""
    cases = [
        # Standard input after it, so that the program waits with the
        # screen as it is.
        ("-e", ["-e", "[n: ]n ?", "-"], None),
        ("typed", [], "[n: ]n ??\n"),
    ]
    for name, argv, typed in cases:
        s = session(kelvo, tmp, home, argv=argv)
        try:
            if typed:
                s.type(typed)
            s.wait_for(lambda rows: "n:" in rows, "the text written before the read")
            s.type("12")
            s.wait_for("n: 12")
            s.keys("BSpace", "BSpace", "BSpace", "C-a", "BSpace")
            s.type("5p\n")
            rows = s.wait_for(lambda rows: "5" in rows, "the answer's result")
            check("n: 5p" in rows, f"{name}: the text written was erased:\n{s.text()}")
            ended_ok(s, "prompt")
        finally:
            s.close()


def interrupted_line_is_marked(kelvo, tmp, home):
    """Ctrl-C while typing leaves the line on the screen marked ^C after
    all of it, and the next is typed on a fresh line."""
    s = session(kelvo, tmp, home)
    try:
        s.type("1000000 2 *")
        s.wait_for("1000000 2 *")
        s.keys("Left", "Left", "Left", "C-c")
        s.wait_for("1000000 2 *^C")
        s.type("zp\n")
        rows = s.wait_for(lambda rows: "0" in rows, "the depth of the empty stack")
        at = rows.index("1000000 2 *^C")
        check(rows[at + 1] == "zp" and rows[at + 2] == "0", f"after Ctrl-C:\n{s.text()}")
        ended_ok(s, "Ctrl-C")
    finally:
        s.close()


def unshowable_history_lines_passed_over(kelvo, tmp, home):
    """History lines that are not UTF-8 or hold a NUL are not recalled, and
    do not stop the recall of older ones."""
    history = os.path.join(tmp, "odd-history")
    with open(history, "wb") as f:
        f.write(b"[old]p\n[\xff]p\n[a\x00b]p\n[new]p\n")
    s = session(kelvo, tmp, home, env={"KELVO_HISTORY": history})
    try:
        s.keys("Up", "Up")
        s.wait_for("[old]p")
        s.type("\n")
        s.wait_for(lambda rows: "old" in rows, "the recalled line's result")
        ended_ok(s, "history")
    finally:
        s.close()


def stack_in_view(kelvo, tmp, home):
    """With standard input and output on the terminal, the depth and the top
    are shown at the right of the line typed, in the output base, and never
    in the output: a pipe, a file, a dumb terminal or KELVO_STACK_VIEW=off
    show nothing of it."""
    s = session(kelvo, tmp, home, env={"KELVO_STACK_VIEW": "on"})
    try:
        s.type("2 3+\n")
        rows = s.wait_for(lambda rows: any(r.endswith("1: 5") for r in rows), "1: 5 at the right")
        s.wait_until_reading()
        check(rows[0] == "2 3+", f"the view came before a line:\n{s.text()}")
        s.type("[hello]\n")
        s.wait_for(lambda rows: any(r.endswith("2: [hello]") for r in rows), "the string")
        s.type("c 16o 255\n")
        s.wait_for(lambda rows: any(r.endswith("1: FF") for r in rows), "FF in base 16")
        s.type("c 10o 2 100000^\n")
        s.wait_for(lambda rows: any(r.endswith("1: (30103 digits)") for r in rows), "the length")
        ended_ok(s, "view")
    finally:
        s.close()
    # Nowhere else.
    for name, env, argv in [("off", {"KELVO_STACK_VIEW": "off"}, []),
                            ("a dumb terminal", {"TERM": "dumb"}, [])]:
        s = session(kelvo, tmp, home, argv=argv, env=env)
        try:
            s.type("2 3+\n")
            s.wait_for("2 3+")
            s.wait_until_reading()
            s.type("[done]p\n")
            rows = s.wait_for(lambda rows: "done" in rows, "the line after")
            check(rows[0] == "2 3+" and rows[1] == "[done]p", f"{name}: the stack was shown:\n{s.text()}")
            ended_ok(s, name)
        finally:
            s.close()
    out_path = os.path.join(tmp, "view-out")
    s = Screen(tmp, ["sh", "-c", f"exec '{kelvo}' > '{out_path}'"],
               {"HOME": home, "KELVO_STACK_VIEW": "on"})
    try:
        s.wait_until_reading()
        s.type("2 3+\n")
        s.wait_for("2 3+")
        s.wait_until_reading()
        s.type("p\n")
        rows = s.wait_for(lambda rows: rows[1] == "p", "the second line")
        s.wait_until_reading()
        check(not any(": 5" in r for r in s.rows()), f"shown with output to a file:\n{s.text()}")
        ended_ok(s, "redirected")
    finally:
        s.close()
    with open(out_path, "rb") as f:
        check(f.read() == b"5\n", "output to a file")
    env = dict(os.environ, KELVO_STACK_VIEW="on", HOME=home)
    piped = subprocess.run([kelvo], input=b"2 3+\n", stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, env=env)
    check(piped.stdout == b"" and piped.stderr == b"", f"through a pipe: {piped!r}")


def run_all(kelvo, tmp):
    home = os.path.join(tmp, "screen-home")
    os.mkdir(home)
    tab_is_a_blank(kelvo, tmp, home)
    line_redrawn_after_resize(kelvo, tmp, home)
    written_text_is_the_prompt(kelvo, tmp, home)
    interrupted_line_is_marked(kelvo, tmp, home)
    unshowable_history_lines_passed_over(kelvo, tmp, home)
    stack_in_view(kelvo, tmp, home)
