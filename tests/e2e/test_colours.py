"""The PC's own colours on terminals that take 24-bit colour, the palette slots elsewhere."""
import unittest

from harness import LEGEND, ViewerTestCase, numbered

TRUE_COLOUR = ["set-option -s default-terminal tmux-256color", "set-option -as terminal-features ',*:RGB'"]


def colours(v, row, column):
    cells = v.coloured_rows()[row - 1]
    state = cells[column - 1][1] if column <= len(cells) else {}
    return state.get("fg"), state.get("bg")


class Colours(ViewerTestCase):
    def test_vga_colours_with_colorterm_and_the_palette_without(self):
        cases = [
            # COLORTERM, LESEMICH_COLOURS: window (fg, bg), legend (fg, bg)
            ("truecolor", None, ("#000000", "#00aaaa"), ("#aa0000", "#aaaaaa")),
            ("24bit", None, ("#000000", "#00aaaa"), ("#aa0000", "#aaaaaa")),
            (None, "vga", ("#000000", "#00aaaa"), ("#aa0000", "#aaaaaa")),
            (None, None, (30, 46), (31, 47)),
            ("truecolor", "terminal", (30, 46), (31, 47)),
            (None, "bogus", (30, 46), (31, 47)),
        ]
        for colorterm, setting, window, legend in cases:
            with self.subTest(COLORTERM=colorterm, LESEMICH_COLOURS=setting):
                v = self.viewer(numbered(40), rows=30, painted=True, tmux_options=TRUE_COLOUR,
                                env={"COLORTERM": colorterm, "LESEMICH_COLOURS": setting})
                v.wait_row(25, LEGEND)
                # text in both colours; blanks (erased where the terminal erases in colour) in the
                # background, the foreground of a blank being nothing anyone sees
                for row, column in ((1, 1), (23, 2)):
                    self.assertEqual(colours(v, row, column), window, (row, column))
                for row, column in ((1, 80), (23, 40)):
                    self.assertEqual(colours(v, row, column)[1], window[1], (row, column))
                for column in (1, 74):
                    self.assertEqual(colours(v, 25, column), legend, column)
                self.assertEqual(colours(v, 25, 80)[1], legend[1])
                for row, column in ((24, 1), (24, 80), (26, 1), (30, 80)):
                    self.assertEqual(colours(v, row, column), (None, None), (row, column))
                v.send("Down", "NPage", "Up")
                v.wait_row(1, "L24")
                self.assertEqual(colours(v, 23, 80)[1], window[1])
                self.assertEqual(colours(v, 1, 1), window)
                v.send("Escape")
                self.assertEqual(v.status(), 0)
                self.assertEqual(v.mark_colours(), {}, "colours not reset at the end")


if __name__ == "__main__":
    unittest.main()
