"""Keys as terminals send them beyond the plain forms (Alt as an ESC prefix, the keypad in
application mode), and job control: Ctrl-Z, SIGTSTP, fg, and a start in the background."""
import os
import signal
import time
import unittest

from harness import LEGEND, ViewerTestCase, numbered

CYAN = 46


def window(first):
    return ["L%d" % n for n in range(first, first + 23)]


class PrefixedAndKeypadKeys(ViewerTestCase):
    def test_alt_sent_as_escape_first_leaves_page_and_program_as_they_were(self):
        v = self.viewer(numbered(60))
        v.wait_row(23, "L23")
        for alt in (b"\x1b\x1b[A", b"\x1b\x1b[B", b"\x1b\x1b[6~", b"\x1b\x1bOR", b"\x1b\x1b[13~"):
            v.send_raw(alt)
        v.send("Down")  # a plain key after them still acts, on the page they left
        v.wait_row(1, "L2")
        self.assertEqual(v.rows()[:23], window(2))
        self.assertFalse(os.path.exists(v.path("status")))
        self.assertFalse(os.path.exists(v.path("printer.out")) and os.path.getsize(v.path("printer.out")))
        v.send("Escape")
        self.assertEqual(v.status(), 0)

    def test_application_keypad_pages_and_scrolls(self):
        v = self.viewer(numbered(60))
        v.wait_row(23, "L23")
        for key, top in ((b"\x1bOs", 24), (b"\x1bOx", 23), (b"\x1bOy", 1), (b"\x1bOr", 2)):
            v.send_raw(key)
            v.wait_row(1, "L%d" % top)
            self.assertEqual(v.rows()[:23], window(top))
        v.send("Escape")
        self.assertEqual(v.status(), 0)


class JobControl(ViewerTestCase):
    def shell(self, setup=None):
        v = self.viewer(None if setup else numbered(60), shell=True, setup=setup)
        v.wait_for(lambda: v.row(1).startswith("$"), what="the prompt")
        v.send_bytes("stty -g > before")
        v.send("Enter")
        v.wait_for(lambda: os.path.exists(v.path("before")) and os.path.getsize(v.path("before")), what="stty")
        return v

    def assert_shell_usable_with_modes_as_before(self, v, n):
        v.wait_for(lambda: any("Stopped" in row for row in v.rows()), what="the shell's report of the stop")
        # the legend's row was erased for the shell's lines (the terminal has 25 rows)
        self.assertFalse(any("DRUCKEN" in row for row in v.rows()), "\n".join(v.rows()))
        after = "after%d" % n
        v.send_bytes("stty -g > %s; echo ok%d" % (after, n))
        v.send("Enter")
        v.wait_for(lambda: any(row == "ok%d" % n for row in v.rows()), what="the shell's answer")
        with open(v.path("before")) as f, open(v.path(after)) as g:
            self.assertEqual(f.read(), g.read())

    def assert_page_back(self, v, top):
        v.wait_row(25, LEGEND)
        v.wait_row(1, "L%d" % top)
        self.assertEqual(v.rows()[:23], window(top))
        coloured = v.coloured_rows()
        self.assertEqual(coloured[0][0][1].get("bg"), CYAN)
        self.assertEqual(v.cursor()[0], False)

    def test_ctrl_z_and_sigtstp_give_the_shell_its_terminal_and_fg_brings_the_page_back(self):
        v = self.shell()
        v.send_bytes("lesemich")
        v.send("Enter")
        v.wait_row(23, "L23")
        v.send("Down")
        v.wait_row(1, "L2")
        stops = (("Ctrl-Z", lambda: v.send("C-z")), ("SIGTSTP", lambda: os.kill(v.program_pid(), signal.SIGTSTP)))
        for n, (how, stop) in enumerate(stops, 1):
            with self.subTest(how):
                stop()
                self.assert_shell_usable_with_modes_as_before(v, n)
                v.send_bytes("fg")
                v.send("Enter")
                self.assert_page_back(v, n + 1)
                v.send("Down")  # the keys work: the next line comes in
                v.wait_row(1, "L%d" % (n + 2))
        v.send("Escape")
        v.wait_for(lambda: v.program_pid() is None, what="the end")
        v.send_bytes("stty -g > after3; echo status $?")
        v.send("Enter")
        v.wait_for(lambda: any(row.startswith("status 0") for row in v.rows()), what="the status")
        with open(v.path("before")) as f, open(v.path("after3")) as g:
            self.assertEqual(f.read(), g.read())

    def test_ctrl_z_while_a_slow_text_loads_stops_it_and_fg_lets_the_load_go_on(self):
        # The text is a FIFO whose writer (the test) pauses half way.
        held = []

        def fifo(d):
            os.mkfifo(os.path.join(d, "lesemich.dat"))
            held.append(os.open(os.path.join(d, "lesemich.dat"), os.O_RDWR))  # a writer from the start

        v = self.shell(setup=fifo)
        self.addCleanup(lambda: held and os.close(held.pop()))
        text = numbered(60)
        os.write(held[0], text[:100])
        v.send_bytes("lesemich")
        v.send("Enter")
        v.wait_for(lambda: v.text_open(), what="the load to begin")
        time.sleep(0.1)
        v.send("C-z")
        self.assert_shell_usable_with_modes_as_before(v, 1)
        v.send_bytes("fg")
        v.send("Enter")
        os.write(held[0], text[100:])
        os.close(held.pop())
        self.assert_page_back(v, 1)
        v.send("Escape")
        v.wait_for(lambda: v.program_pid() is None, what="the end")

    def test_started_in_the_background_it_waits_then_starts_in_the_foreground(self):
        # The second as a launcher that ignores SIGTTOU starts it: a change of the terminal's modes
        # would not stop it there.
        for command in ("lesemich &", "(trap '' TTOU; exec lesemich) &"):
            with self.subTest(command=command):
                v = self.shell()
                v.send_bytes(command)
                v.send("Enter")
                v.wait_for(lambda: v.state() == "T", what="the program to wait stopped")
                v.send_bytes("jobs; echo listed")
                v.send("Enter")
                v.wait_for(lambda: any(row == "listed" for row in v.rows()), what="the job list")
                self.assertTrue(any("Stopped" in row for row in v.rows()), "\n".join(v.rows()))
                self.assertNotIn(LEGEND, v.rows())
                v.send_bytes("fg")
                v.send("Enter")
                self.assert_page_back(v, 1)
                v.send("Escape")
                v.wait_for(lambda: v.program_pid() is None, what="the end")
                v.send_bytes("echo status $?")
                v.send("Enter")
                v.wait_for(lambda: any(row.startswith("status 0") for row in v.rows()), what="the status")
                v.close()

if __name__ == "__main__":
    unittest.main()
