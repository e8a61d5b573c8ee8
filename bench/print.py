#!/usr/bin/env python3
"""A print run of a 4 MB text to a file, in a pseudo-terminal as users run it, beside the floor:
a small C program that writes the same bytes to a file as the printer rule asks, one write a
byte (LESEMICH_PRINT_CHARSET unset: code page 437 as it is) or one write a glyph (utf-8: the
screen's glyphs in UTF-8). Both charsets are run, each beside its floor, three times each,
interleaved; min and median are reported. The text's lines hold umlauts and box drawing, so the
UTF-8 run writes more bytes than the text has.

How it measures: the viewer starts in a pty with LESEMICH_PRINTER a fresh file; once its first
page is out, F3 is sent and the clock runs until the file holds the whole printout (polled every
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
/* argv[1]: the printout; argv[2]: the length of each write, one byte each; argv[3]: the output */
static char *whole(const char *path, off_t *size) {
    int in = open(path, O_RDONLY);
    *size = lseek(in, 0, SEEK_END);
    char *bytes = malloc(*size);
    pread(in, bytes, *size, 0);
    close(in);
    return bytes;
}
int main(int argc, char **argv) {
    off_t size, writes;
    char *bytes = whole(argv[1], &size);
    unsigned char *lengths = (unsigned char *)whole(argv[2], &writes);
    int out = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    for (off_t i = 0, at = 0; i < writes; at += lengths[i++])
        if (write(out, bytes + at, lengths[i]) != lengths[i]) return 1;
    return close(out);
}
"""

# The screen's glyphs of code page 437: Python's codec for the printable bytes, the classic
# pictures for the control range.
LOW = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def printout(text, charset):
    """What a run prints, and the length of each of its writes."""
    out, lengths = bytearray(), bytearray()
    for line in text.split(b"\r\n")[:-1]:
        for byte in line:
            glyph = bytes([byte]) if charset == "cp437" else (
                LOW[byte] if byte < 32 else "⌂" if byte == 0x7F else bytes([byte]).decode("cp437")).encode()
            out += glyph
            lengths.append(len(glyph))
        out += b"\r\n"
        lengths += b"\x01\x01"
    return bytes(out), bytes(lengths)


def viewer_run(work, expected, charset):
    out = os.path.join(work, "printer.out")
    if os.path.exists(out):
        os.remove(out)
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work)
        os.execvpe(PROGRAM, [PROGRAM], dict(os.environ, TERM="xterm-256color", LESEMICH_PRINTER=out,
                                            LESEMICH_PRINT_CHARSET=charset))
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


def floor_run(floor, printed, lengths, work):
    out = os.path.join(work, "floor.out")
    start = time.perf_counter()
    subprocess.run([floor, printed, lengths, out], check=True)
    return time.perf_counter() - start


def main():
    size = int(float(sys.argv[1]) * 1e6) if len(sys.argv) > 1 else 4_000_000
    work = tempfile.mkdtemp(prefix="lesemich-print-")
    try:
        path = os.path.join(work, "lesemich.dat")
        lines = short_lines_text(path, size)
        with open(path, "rb") as f:
            text = f.read()
        # umlauts and box drawing in every line, so that UTF-8 glyphs take two and three bytes
        text = text.replace(b"a", b"\x84").replace(b"o", b"\x94").replace(b"-", b"\xcd")
        with open(path, "wb") as f:
            f.write(text)
        with open(os.path.join(work, "floor.c"), "w") as f:
            f.write(FLOOR_C)
        floor = os.path.join(work, "floor")
        subprocess.run(["cc", "-O2", "-o", floor, os.path.join(work, "floor.c")], check=True)
        print("text: %d bytes, %d lines; printer: a file; the viewer in an 80x25 pty" % (len(text), lines))
        for charset in ("cp437", "utf-8"):
            printed, lengths = printout(text, charset)
            for name, data in (("printed", printed), ("lengths", lengths)):
                with open(os.path.join(work, name), "wb") as f:
                    f.write(data)
            viewer, floors = [], []
            for _ in range(3):  # interleaved, so both see the same machine
                viewer.append(viewer_run(work, len(printed), charset))
                floors.append(floor_run(floor, os.path.join(work, "printed"), os.path.join(work, "lengths"), work))
            with open(os.path.join(work, "printer.out"), "rb") as f:
                if f.read() != printed:
                    raise RuntimeError("the %s printout is not what it should be" % charset)
            print("LESEMICH_PRINT_CHARSET=%s: %d bytes in %d writes" % (charset, len(printed), len(lengths)))
            per = "us a byte" if charset == "cp437" else "us a write"
            for name, times in (("  lesemich F3 run", viewer), ("  floor", floors)):
                print("%-17s min %.3f s  median %.3f s  (%.2f %s)"
                      % (name, min(times), statistics.median(times), min(times) * 1e6 / len(lengths), per))
            ratio = min(viewer) / min(floors)
            print("  ratio (min): %.2fx the floor, median %.2fx (goal: at most 1.25x)"
                  % (ratio, statistics.median(viewer) / statistics.median(floors)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
