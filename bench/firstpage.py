#!/usr/bin/env python3
"""Time to the first page on a terminal at the end of a link: asking the terminal who it is against
not asking, side by side.

Each program starts in a pseudo-terminal on a 1000-line text; the bench plays the terminal: it
answers the question who it is (XTVERSION, the device attributes) never, or a round trip after it
came (150 ms, as over ssh), as xterm does. The time is from the start to the legend's last word on
the terminal (for less: its first screen, the text's first line and its prompt). Then ESC (q for
less) and the end is waited for. Programs, taking turns for ROUNDS rounds:
  - lesemich with TERM=xterm-256color: it asks, as it does where the entry claims back-colour erase;
  - lesemich told it runs in GNU screen (STY set), where it never asks: the same start, no question;
  - `less`, which asks the terminal nothing: a full-screen viewer's first screen on the same text;
  - with --before PATH, an earlier build of lesemich (one that waited up to 100 ms for the answers).
Goal: asking costs the first page nothing, whatever the terminal answers: lesemich asking within
1.1x of lesemich not asking, by the median, with no answer and with a late one.
"""
import argparse
import os
import pty
import select
import shutil
import signal
import statistics
import tempfile
import time

from common import PROGRAM

ROUNDS = 15
ANSWERS = b"\x1bP>|XTerm(390)\x1b\\\x1b[>41;390;0c\x1b[?62;22c"


def first_page(argv, cwd, env, done, late, end_key):
    """Seconds from the start to `done` in the output; the terminal answers XTVERSION `late`
    seconds after the question (None: never)."""
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execvpe(argv[0], argv, env)
    output = b""
    answer_at = None
    elapsed = None
    deadline = start + 20
    try:
        while time.perf_counter() < deadline and elapsed is None:
            # once answered (answer_at is inf) or before the question, look every 50 ms
            wait = 0.05 if answer_at is None or answer_at == float("inf") else max(0.0, answer_at - time.perf_counter())
            ready, _, _ = select.select([fd], [], [], wait)
            if ready:
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    break
                output += data
                if done in output:
                    elapsed = time.perf_counter() - start
                if late is not None and answer_at is None and b"\x1b[>0q" in output:
                    answer_at = time.perf_counter() + late
            if answer_at is not None and time.perf_counter() >= answer_at:
                os.write(fd, ANSWERS)
                answer_at = float("inf")
        os.write(fd, end_key)
        end = time.perf_counter() + 5
        while time.perf_counter() < end:
            ready, _, _ = select.select([fd], [], [], 0.05)
            if ready:
                try:
                    if not os.read(fd, 65536):
                        break
                except OSError:
                    break
            if os.waitpid(pid, os.WNOHANG)[0] == pid:
                pid = None
                break
    finally:
        if pid is not None:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        os.close(fd)
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--before", help="an earlier build of lesemich to time beside this one")
    parser.add_argument("--rounds", type=int, default=ROUNDS)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="lesemich-firstpage-")
    try:
        with open(os.path.join(work, "lesemich.dat"), "wb") as f:
            f.write(b"".join(b"line %d of the text\r\n" % n for n in range(1, 1001)))
        base = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8", "TERM": "xterm-256color",
                "LESEMICH_PRINTER": os.devnull, "HOME": work}
        programs = [("lesemich, asking", [PROGRAM], base, b"DRUCKEN", b"\x1b"),
                    ("lesemich, not asking (STY)", [PROGRAM], dict(base, STY="1.bench"), b"DRUCKEN", b"\x1b")]
        if args.before:
            programs.append(("lesemich before (waits for answers)", [args.before], base, b"DRUCKEN", b"\x1b"))
        if shutil.which("less"):
            programs.append(("less", ["less", "lesemich.dat"], dict(base, LESS="", LESSHISTFILE="-"),
                             b"lesemich.dat", b"q"))
        for late, label in ((None, "a terminal that never answers"), (0.15, "answers 150 ms after the question")):
            times = {name: [] for name, *_ in programs}
            for _ in range(args.rounds):
                for name, argv, env, done, end_key in programs:
                    seconds = first_page(argv, work, env, done, late, end_key)
                    if seconds is not None:
                        times[name].append(seconds)
            print("%s, %d rounds: first page, ms (least / median)" % (label, args.rounds))
            for name, values in times.items():
                if values:
                    print("  %-38s %7.1f / %7.1f" % (name, 1000 * min(values), 1000 * statistics.median(values)))
                else:
                    print("  %-38s no first page" % name)
            asking, quiet = times["lesemich, asking"], times["lesemich, not asking (STY)"]
            if asking and quiet:
                ratio = statistics.median(asking) / statistics.median(quiet)
                print("  asking / not asking, by the median: %.2f (goal: at most 1.1) %s"
                      % (ratio, "held" if ratio <= 1.1 else "MISSED"))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
