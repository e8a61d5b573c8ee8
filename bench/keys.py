#!/usr/bin/env python3
"""Bytes written to an 80x25 terminal at start-up and per key, beside `less` with the same keys.

A 1000-line text with lines of about 37 bytes; 30 Down, 5 PgDn, 30 Up, 5 PgUp, then ESC (q for
less), in a pseudo-terminal; a key is sent once the output has been quiet for 0.15 s, and the
bytes that came after it are counted. Each program gets the arrows in the form it asked the
terminal for: a program that sets cursor-key mode (CSI ? 1 h, as less does from terminfo's smkx)
gets SS3 A / B. Goal with TERM=xterm-256color: Down and Up at most 0.75x less, PgDn and PgUp at
most 1.0x, start-up at most 1.05x; TERM=screen (no back-colour erase) is reported beside it, and
so is the viewer drawing in the PC's own 24-bit colours (COLORTERM=truecolor), whose longer colour
sequences cost bytes only where colours change.

Then CPU a key beside `less` on a 40,000-line text: each program in sessions with and without
400 keys of a kind (Up after 400 Down, PgUp after 400 PgDn), a key sent once the output for the
one before has gone quiet; the CPU time (user and system, from wait4) of each session, the
programs taking turns for ten rounds; the least and the median of the ten with the keys less
those without, over the keys. Goals (met by both figures): Down and Up at most 0.8x less, PgDn
and PgUp at most 0.5x. Beside them the floor of a key: a small C program (built here) that waits
for each key as the viewer does and writes back, in one write, as many bytes as the viewer wrote
for a key of that kind (measured above, TERM=xterm-256color in the palette): the kernel's part of
every key; the viewer's CPU a key over the floor's, by the least and by the median, goal at most
1.2x.
"""
import os
import pty
import select
import shutil
import signal
import statistics
import subprocess
import struct
import tempfile
import time

from common import PROGRAM, pty_session


def arrow(final):
    """The arrow as a terminal sends it: SS3 after CSI ? 1 h, else CSI."""
    return lambda startup: (b"\x1bO" if b"\x1b[?1h" in startup else b"\x1b[") + final


KEYS = [("Down", arrow(b"B"), 30), ("PgDn", b"\x1b[6~", 5), ("Up", arrow(b"A"), 30), ("PgUp", b"\x1b[5~", 5)]
GOALS = {"start-up": 1.05, "Down": 0.75, "Up": 0.75, "PgDn": 1.0, "PgUp": 1.0}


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


def measure(argv, cwd, quit_key, env=None, term="xterm-256color"):
    keys = [k for _, k, n in KEYS for _ in range(n)] + [quit_key]
    startup, chunks, _ = pty_session(argv, cwd, keys, env=env, settle=0.15, term=term)
    result = {"start-up": len(startup)}
    i = 0
    for name, _, n in KEYS:
        result[name] = sum(len(c) for c in chunks[i:i + n]) / n
        i += n
    return result


# The floor of a key's CPU: the kernel's part, which every program pays. It waits for each key as
# the viewer does (poll on the terminal and on a pipe, then read) and writes back as many bytes as
# its argument says (the viewer's for that kind of key) in one write; ESC alone ends it.
KEY_FLOOR_C = r"""
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>
int main(int argc, char **argv) {
    struct termios saved, raw;
    tcgetattr(0, &saved);
    raw = saved;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
    int wake[2];
    if (pipe(wake) != 0) return 1;
    static char out[65536];
    size_t count = argc > 1 ? (size_t)atoi(argv[1]) : 46;
    if (count > sizeof out) count = sizeof out;
    memset(out, 'x', count);
    if (write(1, "ready\r\n", 7) < 0) return 1;  /* the bench waits for a first output */
    for (;;) {
        struct pollfd fds[2] = {{0, POLLIN, 0}, {wake[0], POLLIN, 0}};
        poll(fds, 2, -1);
        char in[4096];
        ssize_t n = read(0, in, sizeof in);
        if (n <= 0 || (n == 1 && in[0] == 27)) break;
        if (write(1, out, count) < 0) break;
    }
    tcsetattr(0, TCSANOW, &saved);
    return 0;
}
"""

CPU_KEYS = 400  # keys of a kind a session
CPU_ROUNDS = 10  # a session's CPU varies by a third from run to run here: the least of many
CPU_GOALS = {"Down": 0.8, "Up": 0.8, "PgDn": 0.5, "PgUp": 0.5}
FLOOR_GOAL = 1.2  # the viewer's CPU a key over the floor's


def session_cpu(argv, cwd, keys, quit_key, env, term):
    """CPU seconds (user + system, from wait4) of argv in an 80x25 pty that gets each key once
    the output for the one before has come and gone quiet."""
    import fcntl
    import termios
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execvpe(argv[0], argv, dict(os.environ, TERM=term, LANG="C.UTF-8", **env))
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    os.kill(pid, signal.SIGWINCH)

    def drain(quiet):
        seen = b""
        while True:
            r, _, _ = select.select([fd], [], [], quiet if seen else 5)
            if not r:
                return seen
            try:
                data = os.read(fd, 65536)
            except OSError:
                return seen
            if not data:
                return seen
            seen += data

    startup = drain(0.3)
    for key in keys:
        os.write(fd, key(startup) if callable(key) else key)
        drain(0.004)
    os.write(fd, quit_key)
    drain(0.05)
    _, _, usage = os.wait4(pid, 0)
    os.close(fd)
    return usage.ru_utime + usage.ru_stime


def cpu_per_key(programs, cwd, term="xterm-256color", rounds=CPU_ROUNDS):
    """Microseconds of CPU a key of each kind for each of `programs` (name: (argv, quit key, env);
    argv may be a function of the kind of key):
    sessions with and without the keys, the programs taking turns in every round so that all see
    the machine alike; the least and the median of `rounds` sessions of each, their difference
    over the keys."""
    down, up = arrow(b"B"), arrow(b"A")
    plans = {"Down": ([], [down] * CPU_KEYS), "Up": ([down] * CPU_KEYS, [up] * CPU_KEYS),
             "PgDn": ([], [b"\x1b[6~"] * CPU_KEYS), "PgUp": ([b"\x1b[6~"] * CPU_KEYS, [b"\x1b[5~"] * CPU_KEYS)}
    result = {name: {} for name in programs}
    for kind, (before, keys) in plans.items():
        seen = {name: ([], []) for name in programs}
        for _ in range(rounds):
            for name, (argv, quit_key, env) in programs.items():
                args = argv(kind) if callable(argv) else argv
                seen[name][0].append(session_cpu(args, cwd, before, quit_key, env, term))
                seen[name][1].append(session_cpu(args, cwd, before + keys, quit_key, env, term))
        for name, (without, with_keys) in seen.items():
            result[name][kind] = tuple((pick(with_keys) - pick(without)) / CPU_KEYS * 1e6
                                       for pick in (min, statistics.median))
    return result


def main():
    work = tempfile.mkdtemp(prefix="lesemich-keys-")
    try:
        data = text_of_1000_lines()
        path = os.path.join(work, "lesemich.dat")
        with open(path, "wb") as f:
            f.write(data)
        print("text: 1000 lines, mean %.1f bytes a line with its CR LF" % (len(data) / 1000))
        palette = None  # the viewer's bytes a key, TERM=xterm-256color in the palette: the floor's
        for term, colours in (("xterm-256color", "terminal"), ("xterm-256color", "vga"), ("screen", "terminal")):
            ours = measure([PROGRAM], work, b"\x1b", env={"LESEMICH_PRINTER": os.devnull, "LESEMICH_COLOURS": colours},
                           term=term)
            palette = palette or ours
            theirs = (measure(["less", path], work, b"q", env={"LESSHISTFILE": "-"}, term=term)
                      if shutil.which("less") else None)
            print("\nTERM=%s, %s" % (term, "the terminal's palette" if colours == "terminal"
                                    else "the PC's own 24-bit colours"))
            print("%-10s %10s %10s %8s %6s" % ("", "lesemich", "less", "ratio", "goal"))
            for name in ["start-up"] + [k for k, _, _ in KEYS]:
                ratio = ours[name] / theirs[name] if theirs and theirs[name] else None
                goal = GOALS[name] if term == "xterm-256color" and colours == "terminal" else None
                print("%-10s %10.1f %10s %8s %6s%s" % (
                    name, ours[name], "%.1f" % theirs[name] if theirs else "-",
                    "%.2f" % ratio if ratio is not None else "-", "%.2f" % goal if goal else "-",
                    "  missed" if goal and ratio is not None and ratio > goal else ""))
        # CPU a key, on a 40,000-line text so that no key meets the text's end
        with open(path, "wb") as f:
            f.write(data * 40)
        print("\nCPU a key (TERM=xterm-256color, 40,000 lines, %d keys of a kind, the least and the median of %d"
              " sessions with and without them, the programs by turns)" % (CPU_KEYS, CPU_ROUNDS))
        programs = {"lesemich": ([PROGRAM], b"\x1b", {"LESEMICH_PRINTER": os.devnull, "LESEMICH_COLOURS": "terminal"})}
        if shutil.which("less"):
            programs["less"] = (["less", path], b"q", {"LESSHISTFILE": "-"})
        floor = os.path.join(work, "key-floor")
        with open(floor + ".c", "w") as f:
            f.write(KEY_FLOOR_C)
        subprocess.run(["cc", "-O2", "-o", floor, floor + ".c"], check=True)
        programs["floor"] = (lambda kind: [floor, str(round(palette[kind]))], b"\x1b", {})
        cpu = cpu_per_key(programs, work)
        print("%-10s %18s %18s %12s %6s" % ("", "lesemich min/med", "less min/med", "ratio", "goal"))
        for name in CPU_GOALS:
            ours, theirs = cpu["lesemich"][name], cpu.get("less", {}).get(name)
            ratios = [o / t for o, t in zip(ours, theirs)] if theirs and min(theirs) > 0 else None
            print("%-10s %7.1f / %5.1f us %7s us %12s %6.2f%s" % (
                name, ours[0], ours[1], "%.1f / %.1f" % theirs if theirs else "-",
                "%.2f / %.2f" % tuple(ratios) if ratios else "-", CPU_GOALS[name],
                "  missed" if ratios is not None and max(ratios) > CPU_GOALS[name] else ""))
        print("The floor, a program that only reads each key and writes the viewer's bytes for it back in one"
              " write (the kernel's part); lesemich / floor, least / median, goal at most %.2f:" % FLOOR_GOAL)
        for name in CPU_GOALS:
            floor_cpu, theirs = cpu["floor"][name], cpu.get("less", {}).get(name)
            ours = cpu["lesemich"][name]
            over = [o / f for o, f in zip(ours, floor_cpu)] if min(floor_cpu) > 0 else None
            print("%-10s %4d bytes %7.1f / %5.1f us   lesemich / floor %s%s%s" % (
                name, round(palette[name]), floor_cpu[0], floor_cpu[1],
                "%.2f / %.2f" % tuple(over) if over else "-",
                "  missed" if over is not None and max(over) > FLOOR_GOAL else "",
                "   %.2f / %.2f of less" % tuple(f / t for f, t in zip(floor_cpu, theirs))
                if theirs and min(theirs) > 0 else ""))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
