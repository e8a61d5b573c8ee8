"""What reaches a terminal whose locale is not UTF-8: its own 8-bit set, line drawing in its
alternate set, and never a byte in 0x80-0x9F, which such a terminal obeys as a control."""
import os
import pty
import select
import shutil
import signal
import subprocess
import time
import unittest

from harness import PROGRAM, scratch_dir

TEXT = b"Gr\x81\xe1e \xc9\xcd\xbb \x01\r\n\x1b]2;title\x07 \x9b\x9d\r\n"  # "Grüße ╔═╗ ☺", bytes that would be controls


def run_in_pty(directory, env):
    """The program in a terminal of its own until ESC; every byte it wrote."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(directory)
        os.execve(PROGRAM, [PROGRAM], env)
    output = b""
    try:
        deadline = time.monotonic() + 10
        sent = False
        while time.monotonic() < deadline:
            ready, _, _ = select.select([fd], [], [], 0.05)
            if ready:
                try:
                    chunk = os.read(fd, 65536)
                except OSError:
                    break  # the program has ended: its terminal is gone
                if not chunk:
                    break
                output += chunk
            if not sent and b"ZEILE" in output:
                os.write(fd, b"\x1b")
                sent = True
        _, status = os.waitpid(pid, 0)
        pid = None
    finally:
        if pid is not None:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        os.close(fd)
    return output, os.waitstatus_to_exitcode(status)


class Charsets(unittest.TestCase):
    def setUp(self):
        self.dir = scratch_dir()
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        with open(os.path.join(self.dir, "lesemich.dat"), "wb") as f:
            f.write(TEXT)

    def env(self, **variables):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm-256color",
               "LESEMICH_PRINTER": os.path.join(self.dir, "printer.out")}
        env.update(variables)
        return env

    def test_a_latin1_terminal_gets_its_own_set_and_no_control_bytes(self):
        locales = os.path.join(self.dir, "locales")
        os.mkdir(locales)
        made = subprocess.run(["localedef", "-i", "de_DE", "-f", "ISO-8859-1",
                               os.path.join(locales, "de_DE.ISO-8859-1")], capture_output=True)
        if not os.path.isdir(os.path.join(locales, "de_DE.ISO-8859-1")):
            self.skipTest("no ISO-8859-1 locale can be made here: %s" % made.stderr.decode(errors="replace"))
        output, status = run_in_pty(self.dir, self.env(LOCPATH=locales, LANG="de_DE.ISO-8859-1"))
        self.assertEqual(status, 0)
        self.assertEqual([b for b in output if 0x80 <= b <= 0x9F], [])
        self.assertIn(b"Gr\xfc\xdfe \x1b(0lqk", output)  # umlauts as they are, lines in the alternate set
        self.assertIn(b"ZUR\xdcCK  v ^ ZEILE", output)   # arrows the alternate set lacks: stand-ins
        self.assertNotIn(b"\x1b]", output)

    def test_the_c_locale_keeps_utf8(self):
        output, status = run_in_pty(self.dir, self.env(LANG="C"))
        self.assertEqual(status, 0)
        self.assertIn("Grüße ╔═╗ ☺".encode(), output)
        self.assertIn("ZURÜCK  ↓ ↑ ZEILE".encode(), output)


if __name__ == "__main__":
    unittest.main()
