"""The first screen, paging forward, and every way out, as a terminal shows them."""
import os
import subprocess
import unittest

from harness import ESC, LEGEND, PROGRAM, ViewerTestCase, numbered

BLACK_ON_CYAN = {"fg": 30, "bg": 46}
RED_ON_GREY = {"fg": 31, "bg": 47}


class Layout(ViewerTestCase):
    def test_first_page_legend_colours_and_glyphs(self):
        text = (b"Gr\x81\xe1e \x84\x94\x81 \x8e\x99\x9a\r\n"
                b"\xc9\xcd\xcd\xbb\r\n"
                b"\x01\x09\x18\x19\x1b\x7f\xfa\xff|\r\n" + numbered(30, 4))
        v = self.viewer(text)
        v.wait_started()
        rows = v.rows()
        self.assertEqual(rows[0], "Grüße äöü ÄÖÜ")
        self.assertEqual(rows[1], "╔══╗")
        self.assertEqual(rows[2], "☺○↑↓←⌂·\u00a0|")
        self.assertEqual(rows[22], "L23")
        self.assertEqual(rows[23], "")
        self.assertEqual(rows[24], LEGEND)
        coloured = v.coloured_rows()
        for row in (0, 1, 22):
            for char, state in coloured[row]:
                if char != " ":
                    self.assertEqual(state, BLACK_ON_CYAN, "row %d %r" % (row + 1, char))
        for char, state in coloured[24]:
            if char != " ":
                self.assertEqual(state, RED_ON_GREY, repr(char))
        visible, _, _ = v.cursor()
        self.assertFalse(visible)

    def test_the_legend_stands_on_the_last_row_from_the_start_and_after_each_resize(self):
        # 24 rows: the legend on row 24, the window's 23 rows above it
        v = self.viewer(numbered(40), rows=24)
        for resize, legend_row in ((None, 24), (("-y", "25", "-x", "100"), 25), (("-y", "24"), 24)):
            with self.subTest(resize=resize):
                if resize:
                    v.tmux("resize-window", *resize)
                # tmux itself may move the rows up a row as it shrinks the pane: the legend stands on
                # row 24 before the viewer has drawn again; the page is right once every row is
                v.wait_for(lambda: (v.row(legend_row), v.row(23), v.row(1)) == (LEGEND, "L23", "L1"),
                           what="the legend on row %d, L23 and L1" % legend_row)


class Paging(ViewerTestCase):
    def test_pgdn_through_47_lines(self):
        v = self.viewer(numbered(47))
        v.wait_row(23, "L23")
        v.send("NPage")
        v.wait_row(1, "L24")
        self.assertEqual(v.row(23), "L46")
        v.send("NPage")
        v.wait_row(1, "L47")
        self.assertEqual(v.rows()[1:23], [""] * 22)
        v.send("NPage", "x", "Home", "F5")  # nothing more: PgDn at the end, keys without a command
        v.send("Escape")
        self.assertEqual(v.status(), 0)
        self.assertEqual(v.row(1), "L47")

    def test_short_text_pgdn_does_nothing(self):
        v = self.viewer(numbered(5))
        v.wait_row(5, "L5")
        v.send("NPage", "Escape")
        self.assertEqual(v.status(), 0)
        self.assertEqual(v.row(1), "L1")
        self.assertEqual(v.row(5), "L5")


class WaysOut(ViewerTestCase):
    """The rest of the ways out, each with the terminal checked, are one table in test_exits."""

    def assert_terminal_sound(self, v):
        self.assertTrue(v.modes_kept(), "stty -g differs after the run")
        visible, _, _ = v.cursor()
        self.assertTrue(visible, "cursor hidden after the run")

    def test_missing_file_leaves_a_blank_screen_and_status_0(self):
        v = self.viewer(None)
        self.assertEqual(v.status(), 0)
        self.assertEqual([r for r in v.rows() if r], [])
        self.assert_terminal_sound(v)

    def test_closed_standard_descriptors_are_not_taken_by_the_printer(self):
        d = self.viewer(numbered(5)).dir
        printer = os.path.join(d, "p")
        for closing in ("<&-", ">&-", "<&- >&- 2>&-"):
            with self.subTest(closing=closing):
                result = subprocess.run(["sh", "-c", 'exec "$0" %s' % closing, os.path.abspath(PROGRAM)], cwd=d,
                                        stdin=subprocess.DEVNULL, capture_output=True, timeout=10,
                                        env={"LESEMICH_PRINTER": printer})
                self.assertEqual(result.returncode, 0)
                with open(printer, "rb") as f:
                    self.assertEqual(f.read(), b"")  # neither keys read from it nor the screen in it
                if closing == "<&-":
                    self.assertIn(b"L5", result.stdout)

    def test_end_of_input_is_escape(self):
        d = self.viewer(numbered(23) + b"SECOND PAGE\r\n").dir
        for keys in (b"\x1b", b"", b"\x1b[6~", b"\x1b[6~\x1b"):
            with self.subTest(keys=keys):
                result = subprocess.run([os.path.abspath(PROGRAM)], input=keys, cwd=d, capture_output=True,
                                        timeout=10, env={"LESEMICH_PRINTER": os.path.join(d, "p")})
                self.assertEqual(result.returncode, 0)
                # Keys typed ahead may be acted on before the first page is shown.
                paged = keys.startswith(b"\x1b[6~")
                self.assertIn(b"SECOND PAGE" if paged else b"L23", result.stdout)
                if not paged:
                    self.assertNotIn(b"SECOND PAGE", result.stdout)
                self.assertTrue(result.stdout.endswith(b"\x1b[?25h"))


if __name__ == "__main__":
    unittest.main()
