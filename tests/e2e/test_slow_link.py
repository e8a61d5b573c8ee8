"""The viewer at the end of a slow link, with the user's shell around it: an interactive bash on a
pty whose other end this test plays, answering the terminal's questions late, as a terminal over
ssh with a long round trip does. Nothing of the answers may reach the shell."""
import os
import pty
import select
import shutil
import signal
import time
import unittest

from harness import PROGRAM, numbered, scratch_dir

QUESTION = b"\x1b[>0q"  # XTVERSION, the question's first part
# xterm's answers to XTVERSION, the secondary and the primary device attributes.
ANSWERS = b"\x1bP>|XTerm(390)\x1b\\\x1b[>41;390;0c\x1b[?62;22c"


class SlowTerminal:
    """bash on a pty; the terminal answers the question `late` seconds after it came."""

    def __init__(self, directory, late):
        self.late = late
        self.output = b""
        self.answer_due = None
        path = os.path.dirname(os.path.abspath(PROGRAM)) + ":" + os.environ.get("PATH", "/usr/bin:/bin")
        env = {"PATH": path, "TERM": "xterm-256color", "LANG": "C.UTF-8", "PS1": "$ ", "HOME": directory,
               "LESEMICH_PRINTER": os.devnull}
        self.pid, self.master = pty.fork()
        if self.pid == 0:
            os.chdir(directory)
            os.execvpe("bash", ["bash", "--norc", "--noprofile", "-i"], env)

    def pump(self, seconds):
        """Reads what comes for `seconds`, answering the question when due."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            ready, _, _ = select.select([self.master], [], [], 0.01)
            if ready:
                try:
                    self.output += os.read(self.master, 65536)
                except OSError:
                    return
            if self.answer_due is None and QUESTION in self.output:
                self.answer_due = time.monotonic() + self.late
            if self.answer_due is not None and time.monotonic() >= self.answer_due:
                os.write(self.master, ANSWERS)
                self.answer_due = float("inf")

    def wait_for(self, text, seconds=10):
        end = time.monotonic() + seconds
        while text not in self.output and time.monotonic() < end:
            self.pump(0.02)
        return text in self.output

    def type(self, data):
        os.write(self.master, data)

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.master)


class AnswersNeverReachTheShell(unittest.TestCase):
    def run_in_shell(self, text, late):
        directory = scratch_dir()
        self.addCleanup(shutil.rmtree, directory, True)
        if text is not None:
            with open(os.path.join(directory, "lesemich.dat"), "wb") as f:
                f.write(text)
        terminal = SlowTerminal(directory, late)
        self.addCleanup(terminal.close)
        self.assertTrue(terminal.wait_for(b"$ "), terminal.output)
        terminal.type(b"lesemich; echo status $?\r")
        if text is not None:
            self.assertTrue(terminal.wait_for(b"DRUCKEN"), terminal.output)
            terminal.type(b"\x1b")  # at once, before the answers
        self.assertTrue(terminal.wait_for(b"status 0"), terminal.output)
        ended = len(terminal.output)
        terminal.pump(late + 0.3)  # the answers come meanwhile, wherever they go
        terminal.type(b"echo ok$((40+2))\r")
        self.assertTrue(terminal.wait_for(b"ok42"), terminal.output[ended:])
        after = terminal.output[ended:]
        for piece in (b"62;22c", b"XTerm", b"390", b"reverse-i-search", b"search"):
            self.assertNotIn(piece, after)
        return terminal

    def test_no_text_file(self):
        terminal = self.run_in_shell(None, 0.2)
        self.assertNotIn(QUESTION, terminal.output)  # nothing asked where no page comes

    def test_esc_at_once(self):
        for late in (0.05, 0.2, 0.6):
            with self.subTest(late=late):
                self.run_in_shell(numbered(60), late)


if __name__ == "__main__":
    unittest.main()
