"""Every way out leaves the terminal as it was and the text file untouched."""
import os
import signal
import time
import unittest

from harness import LEGEND, ViewerTestCase, numbered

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


PAGE = {1: "L1", 23: "L23", 24: "", 25: LEGEND}  # the first page, left on the screen
# ... but for the legend, erased: the shell's next line goes on the terminal's last row
PAGE_FOR_THE_SHELL = {1: "L1", 23: "L23", 24: "", 25: ""}


def report(text):
    """The report on row 1 and nothing else: the text was never shown."""
    return {1: text, 2: "", 23: "", 25: ""}



class Exits(ViewerTestCase):
    def test_every_way_out(self):
        many_lines = (b"x" * 78 + b"\r\n") * 1_000_000  # 80 MB of lines kept whole
        # name, text, how to end it, status, rows left on the screen, the cursor (column, row), options
        rows = [
            # Once the page stands the cursor goes to row 24, which the screen never uses
            ("ESC", TEXT, keys("Escape"), 0, PAGE, (1, 24), {}),
            ("end of input", TEXT, None, 0, {1: "L2", 23: "L24", 24: "", 25: LEGEND}, (1, 24), {"keys": b"\x1b[B"}),
            # "^C" and its line end on row 24, the page untouched, the legend's row clean for the shell
            ("Ctrl-C", TEXT, keys("C-c"), 255, {1: "L1", 23: "L23", 24: "^C", 25: ""}, (1, 25), {}),
            ("SIGTERM", TEXT, kill(signal.SIGTERM), 128 + signal.SIGTERM, PAGE_FOR_THE_SHELL, (1, 24), {}),
            ("SIGHUP", TEXT, kill(signal.SIGHUP), 128 + signal.SIGHUP, PAGE_FOR_THE_SHELL, (1, 24), {}),
            ("SIGQUIT", TEXT, kill(signal.SIGQUIT), 128 + signal.SIGQUIT, PAGE_FOR_THE_SHELL, (1, 24), {}),
            ("a crash", TEXT, kill(signal.SIGSEGV), 128 + signal.SIGSEGV, PAGE_FOR_THE_SHELL, (1, 24),
             {"plain only": True}),
            ("read error", TEXT, None, 21, report("Runtime error 021 at 0002:0001."), (1, 2),
             {"setup": make_directory}),
            ("no memory for a line", many_lines, None, 203,
             report("Runtime error 203 at 0002:0002."), (1, 2), {"memory_limit": 64 << 20}),
            ("printer cannot be opened", TEXT, None, 2, report("Runtime error 002 at 0001:0001."),
             (1, 2), {"env": {"LESEMICH_PRINTER": "/nonexistent-dir/printer"}}),
        ]
        # Every other signal whose default action ends the process, but SIGXFSZ, which is ignored
        # (a file printer at its size limit fails its bytes: test_printing)
        for name in ("SIGUSR1", "SIGUSR2", "SIGALRM", "SIGVTALRM", "SIGPROF", "SIGXCPU", "SIGPWR",
                     "SIGSTKFLT", "SIGIO", "SIGSYS", "SIGTRAP"):
            number = getattr(signal, name)
            rows.append((name, TEXT, kill(number), 128 + number, PAGE_FOR_THE_SHELL, (1, 24), {}))
        for name, text, end, status, screen, cursor, options in rows:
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
                for row, shown in screen.items():
                    v.wait_row(row, shown)
                if screen.get(25) == "":  # erased in the terminal's own colours
                    self.assertEqual([state for _, state in v.coloured_rows()[24] if state], [])
                self.assertTrue(v.modes_kept(), "stty -g differs")
                self.assertEqual(v.cursor(), (True,) + cursor, "cursor hidden or moved")
                after = os.stat(path)
                self.assertEqual((before.st_mtime_ns, before.st_size), (after.st_mtime_ns, after.st_size))
                if os.path.isfile(path):
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), text)
                self.assertEqual(v.mark_colours(), {}, "colours not reset")


if __name__ == "__main__":
    unittest.main()
