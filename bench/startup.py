#!/usr/bin/env python3
"""Start-up to exit on 100 MB texts of five kinds - CR LF lines of 4-74 bytes, the same lines
with LF ends, 200-byte CR LF lines, empty CR LF lines, and a mixture (lines of 0-199 bytes ended by
CR LF, LF, CR and LF CR by turns) - beside the one-thread load floor, `wc -l` and `less +G` (and,
given --baseline, once or more, earlier builds of the viewer), with the kernel's
transparent huge pages as the machine has them and with them off; the peak memory a line costs;
a 1 KB text's peak; with --huge, a 1 GB text of the first kind too.

How it measures: a small C launcher (built here from the source below) forks, optionally turns
huge pages off for the child alone (prctl PR_SET_THP_DISABLE, kept across exec; the machine's
setting stays untouched), execs the program with ESC as its standard input, and reports the wall
time from fork to the child's exit and the child's peak resident memory (wait4). The child is the
launcher's copy until exec, and the launcher is small, so the peak is the program's own. Bytes a
line is (peak on the text - peak on an empty text) / lines. `less +G` runs in a pty (it needs one)
and is timed until it shows (END). Each round runs every program once, one after the other, so
all see the same machine; each figure is the min and median of 5 rounds (--rounds). A virtual machine that
hands the memory a program freed back to its host a few seconds later (free page reporting)
makes the next program that asks for as much pay the host's faults: here a 100 MB load after 4 s
idle took 0.17-0.34 s, right after another program's memory 0.04-0.11 s. So before each launch the launcher takes and
gives back twice the text's size in memory, untimed, and the order of the programs turns by one
each round; `less +G` goes without the warming.
The load floor is what one thread must do under the loader's rules and nothing more: read the
text in 12,800-byte requests and copy each into anonymous memory as much as the text, asked for
in the loader's steps, finding no line.
Goals without huge pages: CR LF, LF and 200-byte lines each at most 1.5x the load floor, empty
lines at most 2.5x; with --baseline, every kind at most the baseline's time and LF at most 0.5x
of it for the build before the line store. The mixture has no goal of its own: it shows that no
kind of line end is a slow path. Bytes a line at most 16 + the mean kept line length; at 1 GB (--huge) the ms per MB within
1.2x of those at 100 MB; a 1 KB text at most 4 MB peak.

    python3 bench/startup.py [--megabytes N] [--rounds N] [--huge] [--baseline PATH-TO-AN-EARLIER-lesemich]...
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

from common import PROGRAM, pty_session

LAUNCH_C = r"""
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
/* launch THP(0|1) STDIN WARM_MB CMD ARGS...: prints "seconds peak_kB" of CMD alone. First, untimed,
   WARM_MB of memory is taken and given back, so that the program finds the machine's memory as
   one that ran just before it left it. */
int main(int argc, char **argv) {
    size_t warm = strtoull(argv[3], 0, 10) << 20;
    if (warm > 0) {
        char *memory = mmap(0, warm, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return 1;
        madvise(memory, warm, MADV_HUGEPAGE);
        for (size_t off = 0; off < warm; off += 4096) memory[off] = 1;
        munmap(memory, warm);
    }
    struct timespec a, b;
    clock_gettime(CLOCK_MONOTONIC, &a);
    pid_t pid = fork();
    if (pid == 0) {
        if (argv[1][0] == '0' && prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0) _exit(126);
        int in = open(argv[2], O_RDONLY);
        int null = open("/dev/null", O_WRONLY);
        dup2(in, 0);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[4], argv + 4);
        _exit(127);
    }
    int status;
    struct rusage usage;
    wait4(pid, &status, 0, &usage);
    clock_gettime(CLOCK_MONOTONIC, &b);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    printf("%.6f %ld\n", (b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9, usage.ru_maxrss);
    return 0;
}
"""

NO_THP_C = r"""
#include <stdio.h>
#include <sys/prctl.h>
#include <unistd.h>
int main(int argc, char **argv) {
    if (prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0) { perror("prctl"); return 1; }
    execvp(argv[1], argv + 1);
    return 127;
}
"""

# The floor the lines set: the kernel handing out and clearing the pages for the bytes the lines
# keep, and nothing else, in 2 MB steps as the loader asks for them.
PAGES_C = r"""
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <time.h>
int main(int argc, char **argv) {
    size_t bytes = strtoull(argv[1], 0, 10), step = 2 << 20;
    if (argv[2][0] == '0') prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    struct timespec a, b;
    clock_gettime(CLOCK_MONOTONIC, &a);
    char *p = mmap(0, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    madvise(p, bytes, MADV_HUGEPAGE);
    for (size_t off = 0; off < bytes; off += step)
        madvise(p + off, bytes - off < step ? bytes - off : step, 23 /* MADV_POPULATE_WRITE */);
    clock_gettime(CLOCK_MONOTONIC, &b);
    printf("%.6f\n", (b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9);
    return 0;
}
"""

# The least a loader on one thread that keeps these rules can do: the text read in 12,800-byte
# requests, each copied into anonymous memory asked for 512 KB at a time as the loader asks, as
# much as the text (its line ends standing in for the heads), and nothing else: no line is looked
# for.
LOAD_FLOOR_C = r"""
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
int main(int argc, char **argv) {
    static char buffer[12800];
    int fd = open(argv[1], O_RDONLY);
    off_t size = lseek(fd, 0, SEEK_END);
    lseek(fd, 0, SEEK_SET);
    char *store = mmap(0, size + (1 << 20), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    char *at = store, *populated = store;
    madvise(store, size + (1 << 20), MADV_HUGEPAGE);  /* as the loader's big blocks */
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
        for (; populated < at + got; populated += 512 << 10) madvise(populated, 512 << 10, 23 /* MADV_POPULATE_WRITE */);
        memcpy(at, buffer, got);
        at += got;
    }
    return at == store;
}
"""

RUNS = 5


def build(work, name, source):
    path = os.path.join(work, name)
    with open(path + ".c", "w") as f:
        f.write(source)
    subprocess.run(["cc", "-O2", "-o", path, path + ".c"], check=True)
    return path


def launched(launch, thp, stdin, argv, cwd):
    # the memory warmed before each launch: twice the text, more than the viewer or the load floor keeps
    text = os.path.join(cwd, "lesemich.dat")
    warm_mb = 2 * os.path.getsize(text) // (1 << 20) if os.path.exists(text) else 0
    out = subprocess.run([launch, "1" if thp else "0", stdin, str(warm_mb)] + argv, cwd=cwd, capture_output=True,
                         text=True, check=True, env=dict(os.environ, LESEMICH_PRINTER=os.devnull)).stdout.split()
    return float(out[0]), int(out[1])


def summary(values):
    return min(values), statistics.median(values)


KINDS = ("CR LF lines", "LF lines", "200-byte lines", "empty lines", "mixture")


def make_text(directory, size, kind="CR LF lines"):
    """lesemich.dat of about `size` bytes of one kind in `directory`: (lines, bytes the lines keep)."""
    os.makedirs(directory, exist_ok=True)
    path = os.path.join(directory, "lesemich.dat")
    if kind in ("CR LF lines", "LF lines"):
        subprocess.run([sys.executable, "-c", "import sys; from common import short_lines_text; "
                        "short_lines_text(sys.argv[1], int(sys.argv[2]))", path, str(min(size, 100_000_000))],
                       cwd=os.path.dirname(os.path.abspath(__file__)), check=True)
        if kind == "LF lines":
            with open(path, "rb") as f:
                text = f.read().replace(b"\r\n", b"\n")
            with open(path, "wb") as f:
                f.write(text)
    elif kind == "mixture":  # every line end and length by turns: 0-199 bytes, CR LF, LF, CR, LF CR
        ends = (b"\r\n", b"\n", b"\r", b"\n\r", b"\r\n", b"\n")
        pieces = [b"y" * ((n * 37) % 200) + ends[n % len(ends)] for n in range(10007)]
        block = b"".join(pieces)
        with open(path, "wb") as f:
            f.write(block * (min(size, 100_000_000) // len(block)))
    else:
        line = b"x" * 198 + b"\r\n" if kind == "200-byte lines" else b"\r\n"
        with open(path, "wb") as f:
            f.write(line * (min(size, 100_000_000) // len(line)))
    if size > 100_000_000:  # the 100 MB text again and again: the same lines, as many times over
        with open(path, "rb") as f:
            block = f.read()
        with open(path, "wb") as f:
            for _ in range(-(-size // len(block))):  # at least `size`
                f.write(block)
    with open(path, "rb") as f:
        pieces = re.split(rb"\r\n|\r|\n", f.read())
    if pieces and pieces[-1] == b"":
        pieces.pop()  # a final line end adds no line
    return len(pieces), sum(min(len(line), 80) for line in pieces)


def measure(label, directory, lines, kept, thp, tools, rounds=RUNS, peers=True):
    """One text under one huge-page setting: every program once a round."""
    launch, no_thp, pages, load_floor, esc, empty, baselines = tools
    path = os.path.join(directory, "lesemich.dat")
    ours, base, wc, less, loads = [], [], [], [], []
    old = [[] for _ in baselines]
    turns = [lambda: ours.append(launched(launch, thp, esc, [PROGRAM], directory)),
             lambda: loads.append(launched(launch, thp, "/dev/null", [load_floor, path], directory)[0]),
             lambda: base.append(launched(launch, thp, esc, [PROGRAM], empty)),
             lambda: wc.append(launched(launch, thp, "/dev/null", ["wc", "-l", path], directory)[0])]
    for n, path_of in enumerate(baselines):
        turns.append(lambda n=n, path_of=path_of: old[n].append(launched(launch, thp, esc, [path_of], directory)))
    if peers and shutil.which("less"):
        argv = ["less", "+G", path] if thp else [no_thp, "less", "+G", path]
        turns.append(lambda: less.append(pty_session(argv, directory, [b"q"], until=b"(END)", settle=0.05)[2]))
    for round_ in range(rounds):
        # Each round in another order: what a program's memory costs here depends on what ran
        # just before it (see the docstring).
        shift = round_ % len(turns)
        for turn in turns[shift:] + turns[:shift]:
            turn()
    megabytes = os.path.getsize(path) / 1e6
    t, t_med = summary([s for s, _ in ours])
    w, w_med = summary(wc)
    r, r_med = summary(loads)
    print("\n%s, %s" % (label, "huge pages as the machine has them" if thp else "huge pages off (prctl)"))
    print("  lesemich  min %.3f s  median %.3f s   %.2f ms per MB; / load floor %.2f (median %.2f)"
          % (t, t_med, t * 1e3 / megabytes, t / r, t_med / r_med))
    print("  wc -l     min %.3f s  median %.3f s   lesemich / wc -l = %.2f (median %.2f)"
          % (w, w_med, t / w, t_med / w_med))
    for n, runs in enumerate(old):
        o, o_med = summary([s for s, _ in runs])
        print("  baseline %d min %.3f s  median %.3f s  lesemich / baseline = %.2f (median %.2f); its peak %d kB,"
              " %.1f bytes a line" % (n + 1, o, o_med, t / o, t_med / o_med, min(k for _, k in runs),
                                     (min(k for _, k in runs) - min(k for _, k in base)) * 1024 / lines))
    if less:
        l, l_med = summary(less)
        print("  less +G   min %.3f s  median %.3f s   lesemich / less +G = %.3f (median %.3f)"
              % (l, l_med, t / l, t_med / l_med))
    peak, base_peak = min(k for _, k in ours), min(k for _, k in base)
    print("  memory    %.1f bytes a line (peak %d kB, empty text %d kB); mean kept line %.1f bytes,"
          " goal <= %.1f" % ((peak - base_peak) * 1024 / lines, peak, base_peak, kept / lines, 16 + kept / lines))
    floor = [float(subprocess.run([pages, str(kept + 2 * lines), "1" if thp else "0"], capture_output=True,
                                  text=True, check=True).stdout) for _ in range(rounds)]
    f, f_med = summary(floor)
    print("  floor     min %.3f s  median %.3f s   the kernel's cleared pages for the lines alone (%.1fx wc -l)"
          % (f, f_med, f / w))
    print("  load floor min %.3f s median %.3f s  12,800-byte reads copied into such pages on one thread,"
          " no line looked for (%.1fx wc -l)" % (r, r_med, r / w))
    return t * 1e3 / megabytes


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--megabytes", type=float, default=100)
    parser.add_argument("--huge", action="store_true", help="also a 1 GB text")
    parser.add_argument("--rounds", type=int, default=RUNS,
                        help="rounds of the 100 MB texts (default %d); more narrow the spread of a min and a median" % RUNS)
    parser.add_argument("--baseline", action="append", default=[],
                        help="an earlier build of lesemich to run beside this one (may be given again)")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="lesemich-bench-")
    try:
        launch = build(work, "launch", LAUNCH_C)
        no_thp = build(work, "nothp", NO_THP_C)
        pages = build(work, "pages", PAGES_C)
        load_floor = build(work, "loadfloor", LOAD_FLOOR_C)
        empty = os.path.join(work, "empty")
        os.mkdir(empty)
        open(os.path.join(empty, "lesemich.dat"), "wb").close()
        esc = os.path.join(work, "esc")
        with open(esc, "wb") as f:
            f.write(b"\x1b")
        tools = (launch, no_thp, pages, load_floor, esc, empty, args.baseline)
        with open("/sys/kernel/mm/transparent_hugepage/enabled") as f:
            machine = f.read().strip()
        print("huge pages on this machine: %s; program %s%s" % (
            machine, PROGRAM, "".join("; baseline %d %s" % (n + 1, b) for n, b in enumerate(args.baseline))))

        small = os.path.join(work, "small")
        os.mkdir(small)
        with open(os.path.join(small, "lesemich.dat"), "wb") as f:
            f.write(b"".join(b"line %d of a small text, as a short note would have them\r\n" % n
                             for n in range(1, 18)))  # about 1 KB
        for thp in (True, False):
            peaks = [launched(launch, thp, esc, [PROGRAM], small)[1] for _ in range(RUNS)]
            line = "1 KB text, %s: peak %d kB (goal <= 4096)" % ("huge pages on" if thp else "off", min(peaks))
            for n, path_of in enumerate(args.baseline):
                line += "; baseline %d %d kB" % (n + 1, min(launched(launch, thp, esc, [path_of], small)[1]
                                                         for _ in range(RUNS)))
            print(line)

        size = int(args.megabytes * 1e6)
        per_mb = {}
        for kind in KINDS:
            text = os.path.join(work, "text")
            lines, kept = make_text(text, size, kind)
            print("\ntext: %s, %d bytes, %d lines" % (kind, os.path.getsize(os.path.join(text, "lesemich.dat")), lines))
            for thp in (True, False):
                ms = measure("%.0f MB %s" % (args.megabytes, kind), text, lines, kept, thp, tools, rounds=args.rounds)
                if kind == KINDS[0]:
                    per_mb[thp] = ms
            shutil.rmtree(text)
        if args.huge:
            big = os.path.join(work, "big")
            big_lines, big_kept = make_text(big, 1_000_000_000)
            print("\ntext: %d bytes, %d lines" % (os.path.getsize(os.path.join(big, "lesemich.dat")), big_lines))
            for thp in (True, False):
                at_1g = measure("1 GB", big, big_lines, big_kept, thp, tools, rounds=3, peers=False)
                print("  ms per MB at 1 GB / at %.0f MB = %.2f (goal <= 1.2)" % (args.megabytes, at_1g / per_mb[thp]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
