#!/usr/bin/env python3
"""Start-up to exit on a 100 MB text of short lines, beside `wc -l` and `less +G`, with the
kernel's transparent huge pages as the machine has them and with them off.

How it measures: a small C launcher (built here from the source below) forks, optionally turns
huge pages off for the child alone (prctl PR_SET_THP_DISABLE, kept across exec; the machine's
setting stays untouched), execs the program with the keys as its standard input, and reports
the wall time from fork to the child's exit and the child's peak resident memory (wait4). The
child is the launcher's copy until exec, and the launcher is small, so the peak is the program's
own. Memory per line is (peak on the text - peak on an empty text) / lines. `less +G` runs in a
pty (it needs one) and is timed until it shows (END). Each figure is the min and median of 5.
Goal, both with huge pages and without: lesemich at most 0.25x `less +G`, at most 10x `wc -l`,
at most 110 bytes of memory per line. The floor line shows what the kernel alone takes to hand
out the records' pages, cleared: without huge pages that is one 4 KB page at a time.

    python3 bench/startup.py [megabytes]
"""
import os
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
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
/* launch THP(0|1) STDIN CMD ARGS...: prints "seconds peak_kB" of CMD alone. */
int main(int argc, char **argv) {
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
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    int status;
    struct rusage usage;
    wait4(pid, &status, 0, &usage);
    clock_gettime(CLOCK_MONOTONIC, &b);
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

# The floor the records set: the kernel handing out and clearing the pages of as many 104-byte
# records as the text has lines, and nothing else, in 2 MB steps as the loader asks for them.
PAGES_C = r"""
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <time.h>
int main(int argc, char **argv) {
    size_t bytes = strtoull(argv[1], 0, 10) * 104, step = 2 << 20;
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

RUNS = 5


def build(work, name, source):
    path = os.path.join(work, name)
    with open(path + ".c", "w") as f:
        f.write(source)
    subprocess.run(["cc", "-O2", "-o", path, path + ".c"], check=True)
    return path


def launched(launch, thp, stdin, argv, cwd):
    out = subprocess.run([launch, "1" if thp else "0", stdin] + argv, cwd=cwd, capture_output=True, text=True,
                         check=True, env=dict(os.environ, LESEMICH_PRINTER=os.devnull)).stdout.split()
    return float(out[0]), int(out[1])


def summary(values):
    return min(values), statistics.median(values)


def main():
    size = int(float(sys.argv[1]) * 1e6) if len(sys.argv) > 1 else 100_000_000
    work = tempfile.mkdtemp(prefix="lesemich-bench-")
    try:
        path = os.path.join(work, "lesemich.dat")
        lines = int(subprocess.run([sys.executable, "-c", "import sys; from common import short_lines_text; "
                                    "print(short_lines_text(sys.argv[1], int(sys.argv[2])))", path, str(size)],
                                   cwd=os.path.dirname(os.path.abspath(__file__)), capture_output=True,
                                   text=True, check=True).stdout)
        launch = build(work, "launch", LAUNCH_C)
        no_thp = build(work, "nothp", NO_THP_C)
        pages = build(work, "pages", PAGES_C)
        empty = os.path.join(work, "empty")
        os.mkdir(empty)
        open(os.path.join(empty, "lesemich.dat"), "wb").close()
        esc = os.path.join(work, "esc")
        with open(esc, "wb") as f:
            f.write(b"\x1b")
        with open("/sys/kernel/mm/transparent_hugepage/enabled") as f:
            machine = f.read().strip()
        print("text: %d bytes, %d lines; huge pages on this machine: %s" % (os.path.getsize(path), lines, machine))
        for thp in (True, False):
            ours = [launched(launch, thp, esc, [PROGRAM], work) for _ in range(RUNS)]
            base = [launched(launch, thp, esc, [PROGRAM], empty) for _ in range(RUNS)]
            wc = [launched(launch, thp, "/dev/null", ["wc", "-l", path], work)[0] for _ in range(RUNS)]
            less = []
            if shutil.which("less"):
                argv = ["less", "+G", path] if thp else [no_thp, "less", "+G", path]
                for _ in range(RUNS):
                    less.append(pty_session(argv, work, [b"q"], until=b"(END)", settle=0.05)[2])
            t, t_med = summary([s for s, _ in ours])
            peak = min(k for _, k in ours)
            base_peak = min(k for _, k in base)
            w, w_med = summary(wc)
            print("\n%s" % ("huge pages as the machine has them" if thp else "huge pages off (prctl)"))
            print("  lesemich  min %.3f s  median %.3f s" % (t, t_med))
            print("  wc -l     min %.3f s  median %.3f s   lesemich / wc -l   = %.2f (median %.2f; goal <= 10)"
                  % (w, w_med, t / w, t_med / w_med))
            if less:
                l, l_med = summary(less)
                print("  less +G   min %.3f s  median %.3f s   lesemich / less +G = %.3f (median %.3f; goal <= 0.25)"
                      % (l, l_med, t / l, t_med / l_med))
            print("  memory    %.1f bytes per line (peak %d kB, empty text %d kB; goal <= 110)"
                  % ((peak - base_peak) * 1024 / lines, peak, base_peak))
            floor = [float(subprocess.run([pages, str(lines), "1" if thp else "0"], capture_output=True, text=True,
                                          check=True).stdout) for _ in range(RUNS)]
            f, f_med = summary(floor)
            print("  floor     min %.3f s  median %.3f s   the kernel's cleared pages for the records alone"
                  " (%.1fx wc -l)" % (f, f_med, f / w))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
