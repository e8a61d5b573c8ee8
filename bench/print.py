#!/usr/bin/env python3
"""A full print run of a 1 MB text to /dev/null, beside `cat` of the same bytes.

One write per byte (and a look at the keyboard after each) is the design: a figure to watch,
not a goal.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from common import PROGRAM, short_lines_text


def timed(argv, cwd, stdin_bytes, env=None):
    start = time.perf_counter()
    subprocess.run(argv, cwd=cwd, input=stdin_bytes, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=dict(os.environ, **(env or {})), check=False)
    return time.perf_counter() - start


def main():
    size = int(float(sys.argv[1]) * 1e6) if len(sys.argv) > 1 else 1_000_000
    work = tempfile.mkdtemp(prefix="lesemich-print-")
    try:
        path = os.path.join(work, "lesemich.dat")
        lines = short_lines_text(path, size)
        env = {"LESEMICH_PRINTER": os.devnull}
        # F3 and then the end of input: the run goes to the end, then the viewer ends.
        run = min(timed([PROGRAM], work, b"\x1bOR", env) for _ in range(3))
        idle = min(timed([PROGRAM], work, b"", env) for _ in range(3))
        cat = min(timed(["cat", path], work, b"") for _ in range(3))
        printed = os.path.getsize(path)
        print("text: %d bytes, %d lines" % (printed, lines))
        print("print run  %.3f s  (%.0f kB/s, %.2f us a byte)" % (run - idle, printed / 1000 / (run - idle),
                                                              (run - idle) * 1e6 / printed))
        print("cat        %.3f s" % cat)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
