#!/usr/bin/env python3
"""Bytes written to an 80x25 terminal at start-up and per key, beside `less` with the same keys.

A 1000-line text with lines of about 37 bytes; 30 Down, 5 PgDn, 30 Up, 5 PgUp, then ESC (q for
less). Goal: at start-up and per key no more bytes than `less`.
"""
import os
import shutil
import tempfile

from common import PROGRAM, pty_session

KEYS = [("Down", b"\x1b[B", 30), ("PgDn", b"\x1b[6~", 5), ("Up", b"\x1b[A", 30), ("PgUp", b"\x1b[5~", 5)]


def text_of_1000_lines():
    import random
    rng = random.Random(7)
    words = "der die das und ist nicht ein eine zu mit auf bei von sich dem den im als auch es an".split()
    lines = []
    for _ in range(1000):
        target = rng.randint(10, 60)
        line = ""
        while len(line) < target:
            line += rng.choice(words) + " "
        lines.append(line[:target].rstrip())
    return "".join(l + "\r\n" for l in lines).encode()


def measure(argv, cwd, quit_key, env=None):
    keys = [k for _, k, n in KEYS for _ in range(n)] + [quit_key]
    startup, chunks, _ = pty_session(argv, cwd, keys, env=env, settle=0.15)
    result = {"start-up": len(startup)}
    i = 0
    for name, _, n in KEYS:
        result[name] = sum(len(c) for c in chunks[i:i + n]) / n
        i += n
    return result


def main():
    work = tempfile.mkdtemp(prefix="lesemich-keys-")
    try:
        data = text_of_1000_lines()
        path = os.path.join(work, "lesemich.dat")
        with open(path, "wb") as f:
            f.write(data)
        print("text: 1000 lines, mean %.1f bytes a line with its CR LF" % (len(data) / 1000))
        ours = measure([PROGRAM], work, b"\x1b", env={"LESEMICH_PRINTER": os.devnull})
        theirs = measure(["less", path], work, b"q", env={"LESSHISTFILE": "-"}) if shutil.which("less") else None
        print("%-10s %10s %10s" % ("", "lesemich", "less"))
        for name in ["start-up"] + [k for k, _, _ in KEYS]:
            print("%-10s %10.1f %10s" % (name, ours[name], "%.1f" % theirs[name] if theirs else "-"))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
