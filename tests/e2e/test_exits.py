"""Every way out leaves the terminal as it was and the text file untouched."""
import os
import signal
import time
import unittest

from harness import ViewerTestCase, numbered

SANITIZED = os.environ.get("LESEMICH_SANITIZED", "0") not in ("", "0", "FALSE", "OFF")
TEXT = numbered(40)


def kill(sig):
    def act(v):
        os.kill(v.program_pid(), sig)
    return act


def keys(*names):
    def act(v):
        v.send(*names)
    return act


def make_directory(d):
    os.remove(os.path.join(d, "lesemich.dat"))
    os.mkdir(os.path.join(d, "lesemich.dat"))


class Exits(ViewerTestCase):
    def test_every_way_out(self):
        many_lines = b"x\r\n" * 3_000_000
        # name, text, how to end it, status, a row left on the screen, options
        rows = [
            ("ESC", TEXT, keys("Escape"), 0, (23, "L23"), {}),
            ("end of input", TEXT, None, 0, (23, "L24"), {"keys": b"\x1b[B"}),  # after one Down
            ("Ctrl-C", TEXT, keys("C-c"), 255, (22, "L23^C"), {}),
            ("SIGTERM", TEXT, kill(signal.SIGTERM), 128 + signal.SIGTERM, (23, "L23"), {}),
            ("SIGHUP", TEXT, kill(signal.SIGHUP), 128 + signal.SIGHUP, (23, "L23"), {}),
            ("SIGQUIT", TEXT, kill(signal.SIGQUIT), 128 + signal.SIGQUIT, (23, "L23"), {}),
            ("a crash", TEXT, kill(signal.SIGSEGV), 128 + signal.SIGSEGV, (23, "L23"), {"plain only": True}),
            ("read error", TEXT, None, 21, (1, "Runtime error 021 at 0002:0001."), {"setup": make_directory}),
            ("no memory for a line", many_lines, None, 203, (1, "Runtime error 203 at 0002:0002."),
             {"memory_limit": 160 << 20}),
            ("printer cannot be opened", TEXT, None, 2, (1, "Runtime error 002 at 0001:0001."),
             {"env": {"LESEMICH_PRINTER": "/nonexistent-dir/printer"}}),
        ]
        for name, text, end, status, (row, shown), options in rows:
            with self.subTest(name):
                # A sanitized program cannot start in a small address space, and reports crashes itself.
                if SANITIZED and ("memory_limit" in options or options.pop("plain only", False)):
                    continue
                options.pop("plain only", None)
                v = self.viewer(text, **options)
                path = v.path("lesemich.dat")
                before = os.stat(path)
                if end is not None:
                    v.wait_row(23, "L23")
                    end(v)
                self.assertEqual(v.status(), status)
                v.wait_row(row, shown)
                self.assertTrue(v.modes_kept(), "stty -g differs")
                visible, _, _ = v.cursor()
                self.assertTrue(visible, "cursor hidden")
                after = os.stat(path)
                self.assertEqual((before.st_mtime_ns, before.st_size), (after.st_mtime_ns, after.st_size))
                if os.path.isfile(path):
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), text)
                self.assertEqual(v.mark_colours(), {}, "colours not reset")


if __name__ == "__main__":
    unittest.main()
