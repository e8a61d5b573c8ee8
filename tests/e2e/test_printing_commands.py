"""F3 with the printer a command: its runs, what they leave, and the viewer as process 1."""
import os
import shutil
import signal
import subprocess
import time
import unittest

from harness import ViewerTestCase, numbered

TEXT = b"Gr\x81\xe1e\r\n\xc9\xcd\xbb\r\n\xfa\r\nlast line\r\n"


class Printing(ViewerTestCase):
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
