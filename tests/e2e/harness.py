"""Runs the built lesemich in tmux on its own socket and reads back what the terminal shows."""
import os
import re
import shlex
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

PROGRAM = os.environ.get("LESEMICH") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "lesemich")
ESC = "\x1b"
# Every directory of this test run's names begins so; a process of the run that outlives it is
# found by it (nothing_left.py).
SCRATCH_PREFIX = "lesemich-e2e-%s-" % os.environ.get("LESEMICH_TEST_RUN", "")
# The key legend on row 25, as the terminal shows it.
LEGEND = "[ESC] ENDE  [PgDn] SEITE VOR  [PgUp] SEITE ZURÜCK  ↓ ↑ ZEILE  [F3] DRUCKEN"

# The wrapper keeps the pane alive and silent after the program ends (a shell would report a
# signal on the screen), and records the status and the terminal modes before and after.
WRAPPER = """import os, resource, signal, subprocess, sys, time
os.chdir(sys.argv[1])
signal.signal(signal.SIGINT, signal.SIG_IGN)  # a Ctrl-C the terminal turns into SIGINT is the program's
def modes():
    return subprocess.run(["stty", "-g"], capture_output=True, text=True).stdout
def limit():
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # no core files from the signal rows
    if os.path.exists("memory-limit"):
        size = int(open("memory-limit").read())
        resource.setrlimit(resource.RLIMIT_AS, (size, size))
    if os.path.exists("file-limit"):  # as ulimit -f
        size = int(open("file-limit").read())
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    if os.path.exists("cgroup"):  # the program alone in a memory cgroup of the test's
        with open(os.path.join(open("cgroup").read(), "cgroup.procs"), "w") as f:
            f.write(str(os.getpid()))
with open("before", "w") as f:
    f.write(modes())
if os.path.exists("prelude"):  # what an earlier program left in the terminal
    sys.stdout.buffer.write(open("prelude", "rb").read())
    sys.stdout.flush()
keys = open("keys", "rb") if os.path.exists("keys") else None
# On request the program is process 1 of a PID namespace of its own, as a container's command.
command = ["unshare", "--pid", "--fork", "--kill-child"] if os.path.exists("pid-namespace") else []
status = subprocess.call(command + [sys.argv[2]], stdin=keys, preexec_fn=limit)
with open("after", "w") as f:
    f.write(modes())
with open("status.tmp", "w") as f:
    f.write(str(128 - status if status < 0 else status))
os.rename("status.tmp", "status")
# On request a mark at the cursor, in whatever colours the terminal was left with.
while not os.path.exists("mark"):
    time.sleep(0.02)
sys.stdout.write("#")
sys.stdout.flush()
time.sleep(100000)
"""

SGR = re.compile(r"\x1b\[([0-9;]*)m")


def numbered(count, first=1):
    """Lines "L<first>".."L<first+count-1>" with CR LF."""
    return b"".join(b"L%d\r\n" % n for n in range(first, first + count))


class Viewer:
    """One run of the program in a tmux pane of its own server."""

    def __init__(self, text=None, rows=25, columns=80, env=None, setup=None, keys=None, memory_limit=None,
                 tmux_options=(), prelude=None, screen=None, painted=False, shell=False, cgroup=None,
                 file_limit=None, pid_namespace=False):
        """keys: bytes for standard input in place of the terminal; memory_limit: bytes of address
        space; cgroup: the directory of a memory cgroup the program runs in; tmux_options: lines of
        tmux configuration, in force before the program starts;
        prelude: bytes written to the terminal just before the program starts; screen: lines of
        GNU screen configuration, to run the program inside screen in the pane (screen paints
        every cell it shows to tmux); painted: the program runs in a second tmux server, whose
        client in this pane paints every cell, erased ones too, so that coloured_rows shows every
        cell's colours; shell: the pane runs an interactive shell with job control in the text's
        directory instead, with the program on its PATH and "$ " for a prompt; file_limit: bytes a
        file may grow to (ulimit -f); pid_namespace: the program is process 1 of a PID namespace."""
        self.inner = None
        self.screens = None
        self.dir = scratch_dir()
        self.socket = "lesemich-test-%d-%s" % (os.getpid(), os.path.basename(self.dir))
        if text is not None:
            with open(os.path.join(self.dir, "lesemich.dat"), "wb") as f:
                f.write(text)
        if setup:
            setup(self.dir)
        if keys is not None:
            with open(os.path.join(self.dir, "keys"), "wb") as f:
                f.write(keys)
        if prelude is not None:
            with open(os.path.join(self.dir, "prelude"), "wb") as f:
                f.write(prelude)
        if memory_limit is not None:
            with open(os.path.join(self.dir, "memory-limit"), "w") as f:
                f.write(str(memory_limit))
        if cgroup is not None:
            with open(os.path.join(self.dir, "cgroup"), "w") as f:
                f.write(cgroup)
        if file_limit is not None:
            with open(os.path.join(self.dir, "file-limit"), "w") as f:
                f.write(str(file_limit))
        if pid_namespace:
            open(os.path.join(self.dir, "pid-namespace"), "w").close()
        wrapper = os.path.join(self.dir, "run.py")
        with open(wrapper, "w") as f:
            f.write(WRAPPER)
        variables = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "TERM": "xterm-256color",
                     "LESEMICH_PRINTER": os.path.join(self.dir, "printer.out")}
        variables.update(env or {})
        exports = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in variables.items() if v is not None)
        unset = " ".join("-u %s" % k for k, v in variables.items() if v is None)
        command = "env %s %s python3 %s %s %s" % (unset, exports, shlex.quote(wrapper), shlex.quote(self.dir),
                                            shlex.quote(os.path.abspath(PROGRAM)))
        if shell:
            path = os.path.dirname(os.path.abspath(PROGRAM)) + ":" + os.environ.get("PATH", "/usr/bin:/bin")
            command = "cd %s && env %s %s PATH=%s PS1='$ ' bash --norc --noprofile -i" % (
                shlex.quote(self.dir), unset, exports, shlex.quote(path))
        if screen is not None:
            screenrc = os.path.join(self.dir, "screenrc")
            # Without autodetach off screen outlives the pane's end, detached, with the program in it.
            with open(screenrc, "w") as f:
                f.write("\n".join(["startup_message off", "autodetach off"] + list(screen)) + "\n")
            sockets = self.screens = os.path.join(self.dir, "screens")
            os.mkdir(sockets, 0o700)
            command = "SCREENDIR=%s screen -q -c %s %s" % (shlex.quote(sockets), shlex.quote(screenrc), command)
        config = os.path.join(self.dir, "tmux.conf")
        with open(config, "w") as f:
            f.write("\n".join(["set-option -g status off", "set-option -s escape-time 0"] + list(tmux_options)) + "\n")
        if painted:
            # This pane's terminal type has no back-colour erase: the client writes every blank.
            self.inner = self.socket + "-inner"
            subprocess.run(["tmux", "-L", self.inner, "-f", config, "new-session", "-d", "-x", str(columns), "-y",
                            str(rows), command], capture_output=True)
            command = "TERM=tmux-256color tmux -L %s attach" % self.inner
        self.tmux("-f", config, "new-session", "-d", "-x", str(columns), "-y", str(rows), command)

    def tmux(self, *args):
        result = subprocess.run(["tmux", "-L", self.socket] + list(args), capture_output=True, text=True)
        return result.stdout

    def started(self):
        """The ids of what this run started: its tmux servers, the GNU screen it runs in (its socket's
        name begins with its id) and every process below them."""
        roots = []
        for socket in (self.inner, self.socket):
            if socket:
                pid = subprocess.run(["tmux", "-L", socket, "display-message", "-p", "#{pid}"],
                                     capture_output=True, text=True).stdout.strip()
                if pid.isdigit():
                    roots.append(int(pid))
        if self.screens and os.path.isdir(self.screens):
            roots += [int(name.split(".")[0]) for name in os.listdir(self.screens) if name.split(".")[0].isdigit()]
        return sorted(set(roots + descendants(roots)))

    def close(self):
        """Ends every process this run started, by its id, and fails if one outlives that."""
        started = self.started()
        if self.inner:
            subprocess.run(["tmux", "-L", self.inner, "kill-server"], capture_output=True)
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)
        deadline = time.monotonic() + 5
        while alive(started) and time.monotonic() < deadline:
            time.sleep(0.02)
        left = alive(started)
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.dir, ignore_errors=True)
        for socket in (self.inner, self.socket):  # tmux leaves its socket behind at kill-server
            if socket:
                try:
                    os.unlink(tmux_socket(socket))
                except FileNotFoundError:
                    pass
        if left:
            raise AssertionError("still running after the end of the test's terminal: %s" % left)

    def send(self, *keys):
        """tmux key names (NPage, Escape, C-c) or literal text with -l."""
        self.tmux("send-keys", *keys)

    def send_bytes(self, data):
        self.tmux("send-keys", "-l", data)

    def send_raw(self, data):
        """Exactly these bytes to the pane, in one write."""
        self.tmux("send-keys", "-H", *("%02x" % b for b in data))

    def rows(self):
        """The screen as text, one string per row, trailing blanks dropped."""
        text = self.tmux("capture-pane", "-p", "-N")
        lines = text.split("\n")[:-1] if text.endswith("\n") else text.split("\n")
        return [line.rstrip(" ") for line in lines]

    def row(self, n):
        rows = self.rows()
        return rows[n - 1] if n <= len(rows) else ""

    def coloured_rows(self):
        """Per row a list of (character, sgr-state) for the cells that were written."""
        text = self.tmux("capture-pane", "-p", "-e", "-N")
        result = []
        state = {}
        for line in text.split("\n"):
            cells = []
            pos = 0
            while pos < len(line):
                m = SGR.match(line, pos)
                if m:
                    params = [int(p) if p else 0 for p in m.group(1).split(";")]
                    i = 0
                    while i < len(params):
                        p = params[i]
                        i += 1
                        if p in (38, 48) and i + 3 < len(params) + 0 and params[i] == 2:
                            # 24-bit colour: kept as "#rrggbb"
                            state["fg" if p == 38 else "bg"] = "#%02x%02x%02x" % tuple(params[i + 1:i + 4])
                            i += 4
                        elif p == 0:
                            state = {}
                        elif 30 <= p <= 37 or 90 <= p <= 97:
                            state["fg"] = p
                        elif 40 <= p <= 47:
                            state["bg"] = p
                        elif p == 39:
                            state.pop("fg", None)
                        elif p == 49:
                            state.pop("bg", None)
                    pos = m.end()
                    continue
                cells.append((line[pos], dict(state)))
                pos += 1
            result.append(cells)
        return result

    def cursor(self):
        """(visible, column, row), 1-based."""
        flag, x, y = self.tmux("display-message", "-p", "#{cursor_flag} #{cursor_x} #{cursor_y}").split()
        return flag == "1", int(x) + 1, int(y) + 1

    def history_size(self):
        """Rows the pane holds in its scrollback."""
        return int(self.tmux("display-message", "-p", "#{history_size}").strip())

    def program_pid(self):
        """The running program, found among the pane's descendants."""
        pending = [self.tmux("display-message", "-p", "#{pane_pid}").strip()]
        while pending:
            out = subprocess.run(["ps", "-o", "pid=,comm=", "--ppid", pending.pop()], capture_output=True,
                                 text=True).stdout
            for line in out.split("\n"):
                parts = line.split()
                if len(parts) == 2 and parts[1] == "lesemich":
                    return int(parts[0])
                if parts:
                    pending.append(parts[0])
        return None

    def state(self):
        """The program's process state (R, S, T, ...), or None while it does not run."""
        pid = self.program_pid()
        try:
            with open("/proc/%d/stat" % pid) as f:
                return f.read().rsplit(")", 1)[1].split()[0]
        except (OSError, TypeError):
            return None

    def text_open(self):
        """Whether the program holds lesemich.dat open (it has begun to load it)."""
        path = os.path.realpath(self.path("lesemich.dat"))
        pid = self.program_pid()
        try:
            links = [os.readlink("/proc/%d/fd/%s" % (pid, fd)) for fd in os.listdir("/proc/%d/fd" % pid)]
        except (OSError, TypeError):
            return False
        return path in links

    def reads(self):
        """The read system calls the program has made so far."""
        with open("/proc/%d/io" % self.program_pid()) as f:
            return int(next(line for line in f if line.startswith("syscr:")).split()[1])

    def waiting_for_a_key(self):
        """Whether the program sleeps in its wait for a key (poll or ppoll)."""
        try:
            with open("/proc/%d/syscall" % self.program_pid()) as f:
                number = f.read().split()[0]
        except (OSError, IndexError, TypeError):
            return False
        return number in ("7", "271", "73")  # poll and ppoll on x86_64, ppoll on arm64

    def send_and_settle(self, *keys):
        """Sends the keys, then waits until the program has read them and waits for the next."""
        before = self.reads()
        self.send(*keys)
        self.wait_for(lambda: self.reads() > before and self.waiting_for_a_key(), what="the program to settle")

    def wait_for(self, predicate, timeout=10.0, what="the expected screen"):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if predicate():
                return
            time.sleep(0.02)
        raise AssertionError("timed out waiting for %s; screen:\n%s" % (what, "\n".join(self.rows())))

    def wait_row(self, n, text, timeout=10.0):
        self.wait_for(lambda: self.row(n) == text, timeout, "row %d to read %r" % (n, text))

    def wait_started(self):
        self.wait_for(lambda: self.row(25).startswith("[ESC]") or self.row(24).startswith("[ESC]"),
                      what="the legend")

    def status(self, timeout=10.0):
        path = os.path.join(self.dir, "status")
        self.wait_for(lambda: os.path.exists(path), timeout, "the program to end")
        with open(path) as f:
            return int(f.read().strip())

    def modes_kept(self):
        with open(os.path.join(self.dir, "before")) as f:
            before = f.read()
        with open(os.path.join(self.dir, "after")) as f:
            after = f.read()
        return before == after

    def mark_colours(self):
        """Has the wrapper write "#" at the cursor; the colours it came out in ({} for the terminal's own)."""
        open(self.path("mark"), "w").close()
        self.wait_for(lambda: "#" in "".join(self.rows()), what="the mark")
        for row in self.coloured_rows():
            for char, state in row:
                if char == "#":
                    return state
        return None

    def path(self, name):
        return os.path.join(self.dir, name)


def scratch_dir():
    """A directory of this test run's own."""
    return tempfile.mkdtemp(prefix=SCRATCH_PREFIX)


def tmux_socket(name):
    """Where tmux -L puts the socket of that name."""
    return os.path.join(os.environ.get("TMUX_TMPDIR") or "/tmp", "tmux-%d" % os.getuid(), name)


def children():
    """Every process's id by its parent's id."""
    table = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open("/proc/%s/stat" % name) as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            table.setdefault(parent, []).append(int(name))
    return table


def descendants(roots):
    table = children()
    found = []
    pending = list(roots)
    while pending:
        for child in table.get(pending.pop(), []):
            found.append(child)
            pending.append(child)
    return found


def alive(pids):
    """Those of pids that still run (a zombie has ended)."""
    left = []
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                if f.read().rsplit(")", 1)[1].split()[0] != "Z":
                    left.append(pid)
        except (OSError, IndexError):
            pass
    return left


def memory_cgroup(limit):
    """A memory cgroup of its own below this process's, limited to `limit` bytes (v1 or v2), with
    its path; None where the machine does not allow one (not root, no memory controller)."""
    with open("/proc/self/cgroup") as f:
        lines = [line.rstrip("\n").split(":", 2) for line in f]
    name = "lesemich-test-%d-%d" % (os.getpid(), time.monotonic_ns())
    for _, controllers, path in lines:
        if "memory" in controllers.split(","):
            candidates = [("/sys/fs/cgroup/memory" + path, "memory.limit_in_bytes")]
            break
    else:
        path = next((p for h, c, p in lines if h == "0" and c == ""), None)
        candidates = [] if path is None else [(root + path, "memory.max")
                                              for root in ("/sys/fs/cgroup", "/sys/fs/cgroup/unified")]
    for parent, limit_file in candidates:
        directory = os.path.join(parent.rstrip("/"), name)
        try:
            os.mkdir(directory)
        except OSError:
            continue
        try:
            with open(os.path.join(directory, limit_file), "w") as f:
                f.write(str(limit))
            for swap in ("memory.memsw.limit_in_bytes", "memory.swap.max"):  # no way out into swap
                if os.path.exists(os.path.join(directory, swap)):
                    try:
                        with open(os.path.join(directory, swap), "w") as f:
                            f.write(str(limit) if swap.startswith("memory.memsw") else "0")
                    except OSError:
                        pass
            return directory
        except OSError:
            os.rmdir(directory)
    return None


def remove_cgroup(directory):
    for _ in range(100):
        try:
            os.rmdir(directory)
            return
        except OSError:
            time.sleep(0.05)  # its last process is still on its way out


class ViewerTestCase(unittest.TestCase):
    def viewer(self, *args, **kwargs):
        v = Viewer(*args, **kwargs)
        self.addCleanup(v.close)
        return v
