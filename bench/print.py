#!/usr/bin/env python3
"""A print run of a 4 MB text to a file, in a pseudo-terminal as users run it, beside the floor:
a small C program that writes the same bytes to a file one byte per write, as the printer rule
asks. Both run here, side by side, three times each; min and median are reported.

How it measures: the viewer starts in a pty with LESEMICH_PRINTER a fresh file; once its first
page is out, F3 is sent and the clock runs until the file holds the whole text (polled every
millisecond), so start-up is not counted. The floor is timed from its start to its exit.
Goal: the viewer's run at most 1.25x the floor.

    python3 bench/print.py [megabytes]
"""
import os
import pty
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from common import PROGRAM, short_lines_text

FLOOR_C = r"""
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
int main(int argc, char **argv) {
    int in = open(argv[1], O_RDONLY);
    off_t size = lseek(in, 0, SEEK_END);
    char *bytes = malloc(size);
    pread(in, bytes, size, 0);
    int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    for (off_t i = 0; i < size; ++i)
        if (write(out, bytes + i, 1) != 1) return 1;
    return close(out);
}
"""


def printed_size(text):
    """What a run prints: every line and CR LF; the text's own line ends are CR LF already."""
    return len(text)


def viewer_run(work, expected):
    out = os.path.join(work, "printer.out")
    if os.path.exists(out):
        os.remove(out)
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work)
        os.execvpe(PROGRAM, [PROGRAM], dict(os.environ, TERM="xterm-256color", LESEMICH_PRINTER=out))
    seen = b""
    while b"DRUCKEN" not in seen:  # the legend: the first page is out
        r, _, _ = select.select([fd], [], [], 10)
        if not r:
            raise RuntimeError("the viewer did not start")
        seen += os.read(fd, 65536)
    start = time.perf_counter()
    os.write(fd, b"\x1bOR")
    while not (os.path.exists(out) and os.path.getsize(out) >= expected):
        time.sleep(0.001)
        r, _, _ = select.select([fd], [], [], 0)
        if r:
            os.read(fd, 65536)
    elapsed = time.perf_counter() - start
    os.write(fd, b"\x1b")
    os.waitpid(pid, 0)
    os.close(fd)
    return elapsed


def floor_run(floor, path, work):
    out = os.path.join(work, "floor.out")
    start = time.perf_counter()
    subprocess.run([floor, path, out], check=True)
    return time.perf_counter() - start


def main():
    size = int(float(sys.argv[1]) * 1e6) if len(sys.argv) > 1 else 4_000_000
    work = tempfile.mkdtemp(prefix="lesemich-print-")
    try:
        path = os.path.join(work, "lesemich.dat")
        lines = short_lines_text(path, size)
        with open(path, "rb") as f:
            expected = printed_size(f.read())
        with open(os.path.join(work, "floor.c"), "w") as f:
            f.write(FLOOR_C)
        floor = os.path.join(work, "floor")
        subprocess.run(["cc", "-O2", "-o", floor, os.path.join(work, "floor.c")], check=True)
        viewer, floors = [], []
        for _ in range(3):  # interleaved, so both see the same machine
            viewer.append(viewer_run(work, expected))
            floors.append(floor_run(floor, path, work))
        print("text: %d bytes, %d lines; printer: a file; the viewer in an 80x25 pty" % (expected, lines))
        for name, times in (("lesemich F3 run", viewer), ("floor, 1 B/write", floors)):
            print("%-17s min %.3f s  median %.3f s  (%.2f us a byte)"
                  % (name, min(times), statistics.median(times), min(times) * 1e6 / expected))
        ratio = min(viewer) / min(floors)
        print("ratio (min): %.2fx the floor, median %.2fx (goal: at most 1.25x)"
              % (ratio, statistics.median(viewer) / statistics.median(floors)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
