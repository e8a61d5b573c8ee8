"""F3 with the printer a file, a full device, a stuck FIFO, a command, and the text itself."""
import fcntl
import os
import shutil
import signal
import struct
import subprocess
import termios
import threading
import time
import unittest

from harness import ViewerTestCase, numbered

TEXT = b"Gr\x81\xe1e\r\n\xc9\xcd\xbb\r\n\xfa\r\nlast line\r\n"


class Printing(ViewerTestCase):
    def test_f3_twice_prints_the_text_twice_into_a_file(self):
        v = self.viewer(TEXT)
        v.wait_row(4, "last line")
        v.send("F3")
        v.wait_for(lambda: os.path.exists(v.path("printer.out")) and
                   os.path.getsize(v.path("printer.out")) == len(TEXT), what="the first print")
        v.send("F3")
        v.wait_for(lambda: os.path.getsize(v.path("printer.out")) == 2 * len(TEXT), what="the second print")
        v.send("Escape")
        self.assertEqual(v.status(), 0)
        with open(v.path("printer.out"), "rb") as f:
            self.assertEqual(f.read(), TEXT + TEXT)

    def test_printer_failing_every_byte_changes_nothing_on_screen(self):
        # /dev/full fails every write; unset, without a parallel port, nothing is attached.
        for printer in ("/dev/full", None):
            with self.subTest(printer=printer):
                if printer is None and os.path.exists("/dev/lp0"):
                    self.skipTest("this machine has /dev/lp0: a real printer must not get test text")
                v = self.viewer(numbered(30), env={"LESEMICH_PRINTER": printer})
                v.wait_row(23, "L23")
                before = v.rows()
                v.send_and_settle("F3")  # the run is over before the next key is read
                v.send("Down")
                v.wait_row(1, "L2")
                v.send("Up")
                v.wait_row(1, "L1")
                self.assertEqual(v.rows(), before)
                v.send("Escape")
                self.assertEqual(v.status(), 0)
                self.assertFalse(os.path.exists("/dev/lp0"))

    def test_stuck_fifo_gives_the_viewer_back_after_the_wait(self):
        readers = []

        def make_fifo(d):
            # The printer is a FIFO whose reader never reads.
            os.mkfifo(os.path.join(d, "printer.out"))
            readers.append(os.open(os.path.join(d, "printer.out"), os.O_RDONLY | os.O_NONBLOCK))

        big = b"".join(b"%05d %s\r\n" % (n, b"x" * 70) for n in range(1, 2001))  # far more than a pipe holds
        v = self.viewer(big, setup=make_fifo)
        self.addCleanup(os.close, readers[0])
        v.wait_row(1, "00001 " + "x" * 70)
        v.send("F3")
        v.wait_for(lambda: struct.unpack("i", fcntl.ioctl(readers[0], termios.FIONREAD, b"\0" * 4))[0] >= 65536,
                   what="the pipe to fill")  # the run is stuck on a byte
        v.send("x")  # ends the run once the stuck byte has had its wait; taken by it
        v.send("Down")
        v.wait_row(1, "00002 " + "x" * 70, timeout=30)
        v.send("Escape")
        self.assertEqual(v.status(), 0)

    def test_escape_and_pgdn_a_second_later_during_a_stuck_run_end_it_and_then_page(self):
        readers = []

        def make_fifo(d):
            os.mkfifo(os.path.join(d, "printer.out"))
            readers.append(os.open(os.path.join(d, "printer.out"), os.O_RDONLY | os.O_NONBLOCK))

        big = b"".join(b"%05d %s\r\n" % (n, b"x" * 70) for n in range(1, 2001))
        v = self.viewer(big, setup=make_fifo)
        self.addCleanup(os.close, readers[0])
        v.wait_row(1, "00001 " + "x" * 70)
        v.send("F3")
        v.wait_for(lambda: struct.unpack("i", fcntl.ioctl(readers[0], termios.FIONREAD, b"\0" * 4))[0] >= 65536,
                   what="the pipe to fill")
        v.send("Escape")  # ends the run; taken by it
        time.sleep(1)
        v.send("NPage")  # a key of its own, however long the run still takes
        v.wait_row(1, "00024 " + "x" * 70, timeout=30)
        v.send("Escape")
        self.assertEqual(v.status(), 0)

    def test_a_key_ends_a_run_on_a_slow_printer_after_the_whole_line(self):
        lines = [b"%05d %s\r\n" % (n, b"x" * 70) for n in range(1, 3001)]
        for trial in range(3):
            with self.subTest(trial=trial):
                readers = []

                def make_fifo(d):
                    os.mkfifo(os.path.join(d, "printer.out"))
                    readers.append(os.open(os.path.join(d, "printer.out"), os.O_RDONLY | os.O_NONBLOCK))

                v = self.viewer(b"".join(lines), setup=make_fifo)
                self.addCleanup(os.close, readers[0])
                printed = bytearray()
                stop = threading.Event()

                def slow_printer():  # busy between bytes, as every real printer is
                    while not stop.is_set():
                        try:
                            printed.extend(os.read(readers[0], 200))
                        except BlockingIOError:
                            pass
                        time.sleep(0.005)
                reader = threading.Thread(target=slow_printer)
                v.wait_row(1, "00001 " + "x" * 70)
                reader.start()
                v.send("F3")
                v.wait_for(lambda: len(printed) > 2000 + 1000 * trial, what="the run to be under way")
                v.send("x")
                v.send("Down")
                v.wait_row(1, "00002 " + "x" * 70)
                stop.set()  # the run is over: what is left in the pipe is its end
                reader.join()
                while True:
                    try:
                        chunk = os.read(readers[0], 65536)
                    except BlockingIOError:
                        break
                    if not chunk:
                        break
                    printed.extend(chunk)
                self.assertTrue(printed.endswith(b"\r\n"), printed[-100:])
                count = bytes(printed).count(b"\r\n")
                self.assertEqual(bytes(printed), b"".join(lines[:count]))
                self.assertLess(count, len(lines))
                v.send("Escape")
                self.assertEqual(v.status(), 0)
                v.close()

    def test_a_file_printer_at_its_size_limit_fails_its_bytes_and_the_viewer_goes_on(self):
        v = self.viewer(numbered(300), file_limit=1000)
        v.wait_row(23, "L23")
        v.send("F3")
        v.wait_for(lambda: os.path.exists(v.path("printer.out")) and os.path.getsize(v.path("printer.out")) == 1000,
                   what="the printer file at its limit")
        v.send("Down")
        v.wait_row(1, "L2")
        v.send("Escape")
        self.assertEqual(v.status(), 0)
        with open(v.path("printer.out"), "rb") as f:
            self.assertEqual(f.read(), numbered(300)[:1000])

    def test_path_that_cannot_be_opened_is_runtime_error_2(self):
        v = self.viewer(numbered(30), env={"LESEMICH_PRINTER": "/nonexistent-dir/printer"})
        self.assertEqual(v.status(), 2)
        self.assertEqual(v.row(1), "Runtime error 002 at 0001:0001.")
        self.assertEqual([r for r in v.rows()[1:] if r], [])  # the text was not shown

    def test_printer_naming_the_text_file_leaves_it_unchanged(self):
        v = self.viewer(TEXT, env={"LESEMICH_PRINTER": "lesemich.dat"})
        path = v.path("lesemich.dat")
        before = os.stat(path)
        v.wait_row(4, "last line")
        v.send("F3", "Down")
        v.send("Escape")
        self.assertEqual(v.status(), 0)
        after = os.stat(path)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), TEXT)
        self.assertEqual((before.st_size, before.st_mtime_ns), (after.st_size, after.st_mtime_ns))

    def test_runs_with_a_slow_command_never_cross_in_a_shared_sink(self):
        # The command writes long after its run ended: dd, with more than a pipe holds; and one
        # that closes every descriptor above 2 first, as sudo, ssh and daemons do, and then
        # appends what it was given slowly.
        slow_appender = ("|exec python3 -c 'import os, sys, time\nos.closerange(3, 65536)\n"
                         "data = sys.stdin.buffer.read()\nfor i in range(0, len(data), 2048):\n"
                         "    with open(\"spooled\", \"ab\") as f: f.write(data[i:i + 2048])\n    time.sleep(0.01)'")
        for command, text in (("|dd bs=1 status=none >> spooled", numbered(20000)), (slow_appender, numbered(3000))):
            with self.subTest(command=command[:20]):
                v = self.viewer(text, env={"LESEMICH_PRINTER": command})
                v.wait_row(23, "L23")
                v.send_and_settle("F3")  # the run is over, its command still writes
                v.send("F3")
                v.wait_for(lambda: os.path.exists(v.path("spooled")) and
                           os.path.getsize(v.path("spooled")) == 2 * len(text), timeout=30, what="both runs")
                with open(v.path("spooled"), "rb") as f:
                    self.assertEqual(f.read(), text + text)
                v.send("Escape")
                self.assertEqual(v.status(), 0)

    def test_a_command_that_leaves_a_child_running_ends_its_run(self):
        # The child holds everything the command had; each F3 still prints at once.
        v = self.viewer(TEXT, env={"LESEMICH_PRINTER": "|cat >> spooled; sleep 30 & echo $! >> sleepers"})
        self.addCleanup(self.end_sleepers, v)
        v.wait_row(4, "last line")
        started = time.monotonic()
        for runs in (1, 2, 3):
            v.send("F3")
            v.wait_for(lambda: os.path.exists(v.path("spooled")) and os.path.getsize(v.path("spooled")) == runs * len(TEXT),
                       what="run %d" % runs)
        self.assertLess(time.monotonic() - started, 4, "a run waited for the child")
        v.send("Escape")
        self.assertEqual(v.status(), 0)

    @staticmethod
    def end_sleepers(v):
        try:
            with open(v.path("sleepers")) as f:
                pids = [int(line) for line in f if line.strip()]
        except OSError:
            return
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def test_no_descriptor_is_left_behind_by_a_run(self):
        v = self.viewer(TEXT, env={"LESEMICH_PRINTER": "|cat >> spooled"})
        v.wait_row(4, "last line")
        fds = "/proc/%d/fd" % v.program_pid()
        counts = {}
        for runs in range(1, 51):
            v.send("F3")
            v.wait_for(lambda: os.path.exists(v.path("spooled")) and os.path.getsize(v.path("spooled")) == runs * len(TEXT),
                       what="run %d" % runs)
            if runs in (1, 50):
                counts[runs] = len(os.listdir(fds))
        self.assertEqual(counts[50], counts[1])
        v.send("Escape")
        self.assertEqual(v.status(), 0)

    def test_no_zombie_when_the_viewer_is_process_1(self):
        if shutil.which("unshare") is None or os.geteuid() != 0:
            self.skipTest("a PID namespace of its own needs unshare and root")
        v = self.viewer(TEXT, env={"LESEMICH_PRINTER": "|cat >> spooled"}, pid_namespace=True)
        v.wait_row(4, "last line")
        for runs in (1, 2, 3):
            v.send("F3")
            v.wait_for(lambda: os.path.exists(v.path("spooled")) and os.path.getsize(v.path("spooled")) == runs * len(TEXT),
                       what="run %d" % runs)

        def zombies():
            return [c for c in subprocess.run(["ps", "-o", "stat=", "--ppid", str(v.program_pid())],
                                              capture_output=True, text=True).stdout.split() if c.startswith("Z")]
        deadline = time.monotonic() + 5
        while zombies() and time.monotonic() < deadline:
            time.sleep(0.02)  # a command that just ended is reaped as it ends
        self.assertEqual(zombies(), [])
        v.send("Escape")
        self.assertEqual(v.status(), 0)

    def test_each_run_is_a_job_of_its_own_while_the_viewer_runs(self):
        # Each run starts the command afresh and ends its input: the job is complete at once.
        v = self.viewer(TEXT, env={"LESEMICH_PRINTER": "|cat >> spooled; echo job >> ended; echo noise; echo more >&2"})
        v.wait_row(4, "last line")
        for runs in (1, 2):
            v.send("F3")
            v.wait_for(lambda: os.path.exists(v.path("ended")) and open(v.path("ended")).read() == "job\n" * runs,
                       what="job %d" % runs)
            with open(v.path("spooled"), "rb") as f:
                self.assertEqual(f.read(), TEXT * runs)
        self.assertFalse(os.path.exists(v.path("status")), "the viewer ended")
        children = subprocess.run(["ps", "-o", "stat=", "--ppid", str(v.program_pid())], capture_output=True,
                                  text=True).stdout.split()
        self.assertEqual([c for c in children if c.startswith("Z")], [], "a zombie is left")
        self.assertNotIn("noise", "\n".join(v.rows()))
        self.assertNotIn("more", "\n".join(v.rows()))
        v.send("Escape")
        self.assertEqual(v.status(), 0)


if __name__ == "__main__":
    unittest.main()
