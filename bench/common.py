"""Shared pieces of the benchmarks: the built program, texts, and runs in a pseudo-terminal."""
import os
import pty
import select
import signal
import subprocess
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAM = os.environ.get("LESEMICH") or os.path.join(ROOT, "build", "lesemich")


def short_lines_text(path, size, mean=40, seed=1):
    """CR LF lines of printable bytes, lengths spread around `mean` - 2, until `size` bytes."""
    import random
    rng = random.Random(seed)
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
             for _ in range(5000)]
    chunks = []
    total = 0
    lines = 0
    while total < size:
        target = rng.randint(4, 2 * (mean - 2) - 4)
        line = b""
        while len(line) < target:
            line += rng.choice(words) + b" "
        line = line[:target].rstrip() + b"\r\n"
        chunks.append(line)
        total += len(line)
        lines += 1
    with open(path, "wb") as f:
        f.write(b"".join(chunks))
    return lines


def run_timed(argv, cwd, stdin_bytes=b""):
    """Runs argv with stdin_bytes and output to /dev/null; (seconds, peak resident kB)."""
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        # No printer of the machine's is ever opened by a benchmark.
        env = dict(os.environ, LESEMICH_PRINTER=os.devnull)
        p = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.PIPE, stdout=null, stderr=null, env=env)
        p.stdin.write(stdin_bytes)
        p.stdin.close()
        _, status, usage = os.wait4(p.pid, 0)
    p.returncode = status
    return time.perf_counter() - start, usage.ru_maxrss


def pty_session(argv, cwd, keys, env=None, rows=25, columns=80, settle=0.3, until=None, timeout=60,
                term="xterm-256color"):
    """Runs argv in a pseudo-terminal; sends each key once output has gone quiet for `settle`
    seconds (or `until` bytes appeared); returns (start-up bytes, [bytes after each key], seconds).
    A key may be a function of the start-up bytes, for keys whose form the program asks for."""
    import fcntl
    import struct
    import termios
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execvpe(argv[0], argv, dict(os.environ, TERM=term, LANG="C.UTF-8", **(env or {})))
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    os.kill(pid, signal.SIGWINCH)
    start = time.perf_counter()
    chunks = []

    def drain(quiet, marker=None):
        got = b""
        deadline = time.perf_counter() + timeout
        while time.perf_counter() < deadline:
            r, _, _ = select.select([fd], [], [], quiet)
            if not r:
                if marker is None or marker in got:
                    break
                continue
            try:
                data = os.read(fd, 65536)
            except OSError:
                break
            if not data:
                break
            got += data
            if marker is not None and marker in got:
                break
        return got

    startup = drain(settle, until)
    elapsed = time.perf_counter() - start
    for key in keys:
        os.write(fd, key(startup) if callable(key) else key)
        chunks.append(drain(settle))
    try:
        os.waitpid(pid, 0)
    except ChildProcessError:
        pass
    os.close(fd)
    return startup, chunks, elapsed
