"""Never stuck, never left raw: texts that never end, memory that runs out in a cgroup, a printer
that is the terminal or the text's own name, and signals at the start and the end."""
import os
import random
import shutil
import signal
import subprocess
import time
import unittest

from harness import LEGEND, PROGRAM, ViewerTestCase, memory_cgroup, numbered, remove_cgroup, scratch_dir

SANITIZED = os.environ.get("LESEMICH_SANITIZED", "0") not in ("", "0", "FALSE", "OFF")


def endless(kind):
    """A lesemich.dat whose loading never ends; returns the setup and what to close afterwards."""
    held = []

    def setup(d):
        path = os.path.join(d, "lesemich.dat")
        if kind == "fifo with a writer":
            os.mkfifo(path)
            # The test itself holds the FIFO open for writing and writes nothing: every read waits.
            held.append(os.open(path, os.O_RDWR))
        else:
            os.symlink(kind, path)
    return setup, held


class EndlessText(ViewerTestCase):
    def test_break_ends_the_load_of_a_text_that_never_ends(self):
        # /proc/kmsg: a regular file whose read waits for the kernel's next message
        kmsg = ("/proc/kmsg",) if os.access("/proc/kmsg", os.R_OK) else ()
        for kind in ("/dev/zero", "fifo with a writer", "/dev/tty") + kmsg:
            for how in ("C-c", "SIGINT"):
                with self.subTest(kind=kind, how=how):
                    setup, held = endless(kind)
                    v = self.viewer(None, setup=setup)
                    for descriptor in held:
                        self.addCleanup(os.close, descriptor)
                    v.wait_for(lambda: v.text_open(), what="the load to begin")
                    if how == "C-c":
                        v.send("C-c")
                    else:
                        os.kill(v.program_pid(), signal.SIGINT)
                    self.assertEqual(v.status(timeout=5), 255)
                    self.assertTrue(any("^C" in row for row in v.rows()), "\n".join(v.rows()))
                    self.assertTrue(v.modes_kept(), "stty -g differs")
                    self.assertTrue(v.cursor()[0], "cursor hidden")


    def test_break_ends_a_load_that_has_megabytes_and_waits_on_its_one_thread(self):
        # Megabytes of lines, into the big blocks, and then nothing more: the loader waits, and
        # has made no thread beside the program's own.
        lines = b"".join(b"line %07d of a text that stops coming\r\n" % n for n in range(150000))  # 6 MB
        for how in ("C-c", "SIGINT"):
            with self.subTest(how=how):
                setup, held = endless("fifo with a writer")
                v = self.viewer(None, setup=setup)
                for descriptor in held:
                    self.addCleanup(os.close, descriptor)
                v.wait_for(lambda: v.text_open(), what="the load to begin")
                os.set_blocking(held[0], False)
                written, until = 0, time.monotonic() + 10
                while written < len(lines) and time.monotonic() < until:
                    try:
                        written += os.write(held[0], lines[written:written + 65536])
                    except BlockingIOError:
                        time.sleep(0.001)
                self.assertEqual(written, len(lines), "the viewer stopped reading")
                pid = v.program_pid()
                self.assertEqual(os.listdir("/proc/%d/task" % pid), [str(pid)])
                if how == "C-c":
                    v.send("C-c")
                else:
                    os.kill(pid, signal.SIGINT)
                self.assertEqual(v.status(timeout=5), 255)
                self.assertTrue(any("^C" in row for row in v.rows()), "\n".join(v.rows()))
                self.assertTrue(v.modes_kept(), "stty -g differs")
                self.assertTrue(v.cursor()[0], "cursor hidden")


class OutputNobodyReads(unittest.TestCase):
    def test_a_break_ends_the_viewer_while_its_output_waits(self):
        directory = scratch_dir()
        self.addCleanup(shutil.rmtree, directory, ignore_errors=True)
        with open(os.path.join(directory, "lesemich.dat"), "wb") as f:
            f.write(numbered(50000))
        read_end, write_end = os.pipe()  # standard output: nobody reads it
        self.addCleanup(os.close, read_end)
        viewer = subprocess.Popen([PROGRAM], cwd=directory, stdin=subprocess.PIPE, stdout=write_end,
                                  env=dict(os.environ, TERM="xterm-256color"))
        os.close(write_end)
        self.addCleanup(viewer.wait)
        self.addCleanup(viewer.kill)

        def blocked_in_write():
            with open("/proc/%d/syscall" % viewer.pid) as f:
                return f.read().split()[0] == "1"  # write on x86_64
        deadline = time.monotonic() + 20
        while not blocked_in_write():  # a page at a time, each drawn, until the pipe is full
            self.assertLess(time.monotonic(), deadline, "the output never filled")
            viewer.stdin.write(b"\x1b[6~")
            viewer.stdin.flush()
            time.sleep(0.002)
        viewer.send_signal(signal.SIGINT)
        self.assertEqual(viewer.wait(timeout=10), 255)


class TerminfoThatHangs(ViewerTestCase):
    def test_ctrl_c_ends_a_viewer_stuck_reading_its_terminal_description(self):
        def setup(d):
            os.makedirs(os.path.join(d, "terminfo", "x"))
            os.mkfifo(os.path.join(d, "terminfo", "x", "xterm-256color"))
        v = self.viewer(numbered(30), setup=setup, env={"TERMINFO": "terminfo"})
        v.wait_for(lambda: v.program_pid() is not None, what="the program")
        v.send("C-c")  # the terminal as the user had it: Ctrl-C is SIGINT
        self.assertEqual(v.status(timeout=5), 128 + signal.SIGINT)
        self.assertTrue(v.modes_kept(), "stty -g differs")


class TypedAheadDuringALoad(ViewerTestCase):
    def test_ctrl_c_behind_more_keys_than_the_buffer_holds_ends_an_endless_load(self):
        v = self.viewer(None, setup=lambda d: os.symlink("/dev/zero", os.path.join(d, "lesemich.dat")))
        v.wait_for(lambda: v.text_open(), what="the load to begin")
        v.send_bytes("x" * 6000)
        v.send("C-c")
        self.assertEqual(v.status(timeout=10), 255)
        self.assertTrue(v.modes_kept(), "stty -g differs")


class FifoWithoutAWriter(ViewerTestCase):
    def test_a_fifo_nobody_writes_to_reads_as_an_empty_text(self):
        v = self.viewer(None, setup=lambda d: os.mkfifo(os.path.join(d, "lesemich.dat")))
        v.wait_row(25, LEGEND)
        self.assertEqual(v.rows()[:23], [""] * 23)
        v.send("Escape")
        self.assertEqual(v.status(timeout=5), 0)


def small_cgroup(test, limit):
    """A memory cgroup of `limit` bytes for the test's program, removed after the test; the test is
    skipped where none can be had."""
    if SANITIZED:
        test.skipTest("the sanitizers' shadow memory does not fit a small cgroup")
    cgroup = memory_cgroup(limit)
    if cgroup is None:
        test.skipTest("no memory cgroup can be made here (needs root and a memory controller)")
    test.addCleanup(remove_cgroup, cgroup)
    return cgroup


class MemoryCgroup(ViewerTestCase):
    def test_memory_that_runs_out_in_a_cgroup_is_runtime_error_203(self):
        cgroup = small_cgroup(self, 64 << 20)
        # 100 MB of lines kept whole: more than the cgroup can hold
        v = self.viewer((b"x" * 78 + b"\r\n") * 1_250_000, cgroup=cgroup)
        self.assertEqual(v.status(timeout=30), 203)
        v.wait_row(1, "Runtime error 203 at 0002:0002.")
        self.assertTrue(v.modes_kept(), "stty -g differs")
        self.assertTrue(v.cursor()[0], "cursor hidden")


class TextInThePageCache(ViewerTestCase):
    def test_a_text_that_fits_loads_however_often_its_cache_was_read(self):
        cgroup = small_cgroup(self, 200 << 20)
        # 150 MB in long lines, of which little is kept: its page cache, charged to the cgroup, is
        # most of what the cgroup holds, and from the second read on it stands on the active list.
        directory = scratch_dir()
        self.addCleanup(shutil.rmtree, directory, ignore_errors=True)
        text = os.path.join(directory, "text")
        with open(text, "wb") as f:
            f.write((b"x" * 398 + b"\r\n") * (375 << 10))
            f.flush()
            os.fsync(f.fileno())
            # Out of the cache again: the viewer's reads bring it in, charged to its cgroup.
            os.posix_fadvise(f.fileno(), 0, 0, os.POSIX_FADV_DONTNEED)
        for run in (1, 2, 3):
            with self.subTest(run=run):
                v = self.viewer(None, setup=lambda d: os.symlink(text, os.path.join(d, "lesemich.dat")),
                                keys=b"\x1b", cgroup=cgroup)
                self.assertEqual(v.status(timeout=30), 0, "\n".join(v.rows()))
                v.close()


def hostile_text():
    """Bytes that would set the title, the clipboard and the alternate screen if sent raw."""
    return b"\x1b]2;PWNED\x07\x1b]52;c;UFdORUQ=\x07\x1b[?1049hafter\r\n" + numbered(30)


class PrinterThatIsTheTerminal(ViewerTestCase):
    def test_the_terminal_as_printer_fails_every_byte(self):
        for printer in ("/dev/tty", "/dev/stdout", "/dev/stderr"):
            with self.subTest(printer=printer):
                v = self.viewer(hostile_text(), env={"LESEMICH_PRINTER": printer})
                v.wait_row(25, LEGEND)
                title = v.tmux("display-message", "-p", "#{pane_title}")
                v.send("F3")
                v.send("Down")  # after the run, the command keys act again
                v.wait_row(1, "L1")
                self.assertEqual(v.tmux("display-message", "-p", "#{alternate_on}").strip(), "0")
                self.assertEqual(v.tmux("display-message", "-p", "#{pane_title}"), title)
                self.assertNotIn("after", "".join(v.rows()[1:]))
                v.send("Escape")
                self.assertEqual(v.status(), 0)


class PrinterNamedLikeTheText(ViewerTestCase):
    def test_opening_the_printer_never_creates_the_text_file(self):
        for printer in ("lesemich.dat", "./LESEMICH.dat"):
            with self.subTest(printer=printer):
                def setup(d):
                    with open(os.path.join(d, "LESEMICH.DAT"), "wb") as f:
                        f.write(b"THE USER'S TEXT\r\n")
                v = self.viewer(None, setup=setup, env={"LESEMICH_PRINTER": printer})
                v.wait_row(1, "THE USER'S TEXT")
                v.send("F3")
                v.send("Escape")
                self.assertEqual(v.status(), 0)
                self.assertEqual(sorted(n for n in os.listdir(v.dir) if n.lower() == "lesemich.dat"),
                                 ["LESEMICH.DAT"])
                with open(v.path("LESEMICH.DAT"), "rb") as f:
                    self.assertEqual(f.read(), b"THE USER'S TEXT\r\n")


class SignalsAtTheEdges(ViewerTestCase):
    def test_a_signal_at_any_moment_of_start_or_end_leaves_the_terminal_as_it_was(self):
        # The program is signalled at a random moment from its first instruction on, or just as it
        # goes on its way out after ESC; whichever it is, the terminal must come back.
        rng = random.Random(1)
        for attempt in range(24):
            at_end = attempt % 2 == 1
            delay = rng.uniform(0, 0.004)
            with self.subTest(attempt=attempt, at_end=at_end, delay=delay):
                v = self.viewer(numbered(40))
                if at_end:
                    v.wait_row(23, "L23")
                pid = None
                while pid is None:
                    pid = v.program_pid()
                if at_end:
                    v.send("Escape")
                time.sleep(delay)
                try:
                    os.kill(pid, signal.SIGQUIT)
                except ProcessLookupError:
                    pass  # it was out already
                self.assertIn(v.status(), (0, 128 + signal.SIGQUIT))
                self.assertTrue(v.modes_kept(), "stty -g differs")
                v.close()


if __name__ == "__main__":
    unittest.main()
