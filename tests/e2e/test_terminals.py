"""The screen on terminals without back-colour erase, taller than 25 rows, with modes left over,
and the terminal's scrollback and cursor after the end."""
import unittest

from harness import ESC, LEGEND, ViewerTestCase, numbered

CYAN, GREY = 46, 47


def gappy_line(n):
    """Blanks the viewer leaves to erases where it may: short lines, runs of blanks inside lines,
    empty lines."""
    return ("L%d%s%s" % (n, " " * (n % 11), "x" * (n % 5))).rstrip() if n % 4 else ""


GAPPY = "".join("L%d%s%s\r\n" % (n, " " * (n % 11), "x" * (n % 5)) if n % 4 else "\r\n" for n in range(1, 61)).encode()


def backgrounds(viewer, rows, columns=80):
    """For each row, the background of each of its first `columns` cells (None: the terminal's own)."""
    result = []
    coloured = viewer.coloured_rows()
    for r in rows:
        cells = coloured[r - 1] if r <= len(coloured) else []
        result.append([cells[c][1].get("bg") if c < len(cells) else None for c in range(columns)])
    return result


class NoBackColourErase(ViewerTestCase):
    """GNU screen as it comes erases in the terminal's own colours, whatever the current ones."""

    def assert_screen_coloured(self, v):
        window = backgrounds(v, range(1, 24))
        for r, row in enumerate(window, 1):
            self.assertEqual(row, [CYAN] * 80, "row %d" % r)
        self.assertEqual(backgrounds(v, [25])[0], [GREY] * 80)
        self.assertEqual(backgrounds(v, [24])[0], [None] * 80)

    def test_every_cell_of_window_and_legend_in_its_colours(self):
        v = self.viewer(GAPPY, env={"TERM": "screen"}, screen=["defbce off"])
        v.wait_started()
        v.wait_row(1, gappy_line(1))
        self.assert_screen_coloured(v)
        for key, top in (("Down", 2), ("Down", 3), ("NPage", 26), ("Up", 25), ("PPage", 2)):
            v.send(key)
            v.wait_row(1, gappy_line(top))
            self.assertEqual(v.row(23), gappy_line(top + 22))
            self.assert_screen_coloured(v)
        v.send("Escape")
        self.assertEqual(v.status(), 0)


class GnuScreenInATrueColourTerminal(ViewerTestCase):
    """GNU screen drops 24-bit colours and does no bce, whatever COLORTERM (passed on from kitty,
    konsole, foot...) and TERM inside it say: known by STY, or over ssh by its answer."""

    def test_every_cell_in_its_colours(self):
        for env in ({"TERM": "screen", "COLORTERM": "truecolor"},
                    {"TERM": "xterm-256color", "COLORTERM": "truecolor"},
                    {"TERM": "xterm-256color", "COLORTERM": "truecolor", "STY": None}):
            with self.subTest(env=env):
                v = self.viewer(GAPPY, env=env, screen=[])
                v.wait_started()
                for key, top in ((None, 1), ("Down", 2), ("NPage", 25), ("Up", 24)):
                    if key:
                        v.send(key)
                    v.wait_row(1, gappy_line(top))
                    # where screen is known only by its answer, drawn right once it came
                    v.wait_for(lambda: backgrounds(v, range(1, 26)) == [[CYAN] * 80] * 23 + [[None] * 80, [GREY] * 80],
                               what="every cell in its colours after %s" % key)
                v.send("Escape")
                self.assertEqual(v.status(), 0)


class WiderTmux(ViewerTestCase):
    def test_rows_moved_in_reach_past_column_80_in_the_terminals_own_colours(self):
        # tmux erases in the current colours although its terminfo entry has no bce
        for columns in (100, 132):
            with self.subTest(columns=columns):
                v = self.viewer(numbered(60), columns=columns, env={"TERM": "tmux-256color"}, painted=True)
                v.wait_row(25, LEGEND)
                for key, top in (("Down", 2), ("Down", 3), ("Up", 2)):
                    v.send(key)
                    v.wait_row(1, "L%d" % top)
                    for r, row in enumerate(backgrounds(v, range(1, 24), columns), 1):
                        self.assertEqual(row, [CYAN] * 80 + [None] * (columns - 80), "row %d" % r)
                v.send("Escape")
                self.assertEqual(v.status(), 0)


class TallerTerminal(ViewerTestCase):
    def test_rows_below_25_keep_the_terminals_own_colours(self):
        v = self.viewer(numbered(60), rows=30, painted=True)
        v.wait_row(25, LEGEND)
        below = [[None] * 80] * 5
        self.assertEqual(backgrounds(v, range(26, 31)), below)
        self.assertEqual(backgrounds(v, [23])[0], [CYAN] * 80)
        v.send("Down", "NPage")
        v.wait_row(1, "L25")
        v.send("Escape")
        self.assertEqual(v.status(), 0)
        self.assertEqual(backgrounds(v, range(26, 31)), below)
        self.assertEqual(v.rows()[25:30], [""] * 5)


class LeftoverModes(ViewerTestCase):
    def test_scroll_region_origin_and_insert_mode_left_by_an_earlier_program(self):
        for prelude in (ESC + "[1;23r", ESC + "[5;22r" + ESC + "[?6h", ESC + "[4h"):
            with self.subTest(prelude=prelude):
                v = self.viewer(numbered(60), prelude=prelude.encode())
                v.wait_row(25, LEGEND)
                self.assertEqual(v.rows()[:23], ["L%d" % n for n in range(1, 24)])
                v.send("NPage")
                v.wait_row(1, "L24")
                self.assertEqual(v.rows()[:23], ["L%d" % n for n in range(24, 47)])
                self.assertEqual(v.row(25), LEGEND)
                v.send("Escape")
                self.assertEqual(v.status(), 0)


class Scrollback(ViewerTestCase):
    def test_scrolling_puts_nothing_into_the_scrollback(self):
        v = self.viewer(numbered(100))
        v.wait_row(25, LEGEND)
        before = v.history_size()
        for _ in range(30):
            v.send("Down")
        v.wait_row(1, "L31")
        for _ in range(5):
            v.send("Up")
        v.wait_row(1, "L26")
        self.assertEqual(v.history_size(), before)


class CursorAtTheEnd(ViewerTestCase):
    def test_the_prompt_comes_below_the_page_whatever_the_terminals_height(self):
        full = b"y" * 79 + b"z"
        text = numbered(22) + full + b"\r\n" + numbered(5, 24)
        # rows; a row of the page and what it shows afterwards (on 24 rows or fewer one row higher);
        # where the legend stands afterwards; where the prompt goes
        for rows, row, shows, legend, prompt in ((25, 23, full, 25, 24), (30, 23, full, 25, 26),
                                                 (24, 22, full, 23, 24), (20, 19, b"L20", 0, 20)):
            with self.subTest(rows=rows):
                v = self.viewer(text, rows=rows)
                v.wait_row(min(23, rows), full.decode() if rows >= 23 else "L%d" % rows)
                v.send("Escape")
                self.assertEqual(v.status(), 0)
                v.mark_colours()
                self.assertEqual(v.row(row), shows.decode())
                if legend:
                    self.assertEqual(v.row(legend), LEGEND)
                self.assertEqual(v.row(prompt), "#")


if __name__ == "__main__":
    unittest.main()
