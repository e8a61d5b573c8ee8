#!/usr/bin/env python3
"""Start-up to exit on a 100 MB text of short lines, beside `wc -l` and `less +G`.

Goal: at most a quarter of `less +G`'s time, at most 10 times `wc -l`, at most 110 bytes of
memory per line.
"""
import os
import shutil
import subprocess
import sys
import tempfile

from common import PROGRAM, pty_session, run_timed


def best_of(n, fn):
    results = [fn() for _ in range(n)]
    return min(results, key=lambda r: r[0])


def main():
    size = int(float(sys.argv[1]) * 1e6) if len(sys.argv) > 1 else 100_000_000
    work = tempfile.mkdtemp(prefix="lesemich-bench-")
    try:
        path = os.path.join(work, "lesemich.dat")
        # Made in a process of its own: a child's peak memory counts its parent's until exec.
        lines = int(subprocess.run([sys.executable, "-c", "import sys; from common import short_lines_text; "
                                    "print(short_lines_text(sys.argv[1], int(sys.argv[2])))", path, str(size)],
                                   cwd=os.path.dirname(os.path.abspath(__file__)), capture_output=True,
                                   text=True, check=True).stdout)
        print("text: %d bytes, %d lines" % (os.path.getsize(path), lines))
        empty = os.path.join(work, "empty")
        os.mkdir(empty)
        open(os.path.join(empty, "lesemich.dat"), "wb").close()

        ours, peak = best_of(3, lambda: run_timed([PROGRAM], work, b"\x1b"))
        _, base_peak = run_timed([PROGRAM], empty, b"\x1b")
        wc, _ = best_of(3, lambda: run_timed(["wc", "-l", path], work))
        less = None
        if shutil.which("less"):
            def less_run():
                _, _, seconds = pty_session(["less", "+G", path], work, [b"q"], until=b"(END)", settle=0.05)
                return seconds, 0
            less, _ = best_of(3, less_run)

        per_line = (peak - base_peak) * 1024 / lines
        print("lesemich  %.3f s" % ours)
        print("wc -l     %.3f s   lesemich / wc -l   = %.1f  (goal <= 10)" % (wc, ours / wc))
        if less:
            print("less +G   %.3f s   lesemich / less +G = %.2f (goal <= 0.25)" % (less, ours / less))
        print("memory    %.1f bytes per line (peak %d kB; goal <= 110)" % (per_line, peak))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
