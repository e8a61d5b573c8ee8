"""Line scrolling and paging back on a 60-line text, as a terminal shows them."""
import unittest

from harness import ViewerTestCase, numbered

LEGEND_START = "[ESC] ENDE"


def expect(first, last):
    rows = ["L%d" % n for n in range(first, last + 1)]
    return rows + [""] * (23 - len(rows))


class Scrolling(ViewerTestCase):
    def window(self, v):
        return v.rows()[:23]

    def wait_window(self, v, want):
        v.wait_for(lambda: self.window(v) == want, what="rows %s..%s" % (want[0], want[-1]))

    def test_scrolling_session(self):
        v = self.viewer(numbered(60))
        v.wait_row(23, "L23")
        for _ in range(10):
            v.send("Down")
        self.wait_window(v, expect(11, 33))
        for _ in range(3):
            v.send("Up")
        self.wait_window(v, expect(8, 30))
        for _ in range(40):  # past the end: stops with line 60 on row 23
            v.send("Down")
        self.wait_window(v, expect(38, 60))
        for _ in range(50):  # past the start
            v.send("Up")
        self.wait_window(v, expect(1, 23))
        self.assertEqual(v.row(24), "")
        self.assertTrue(v.row(25).startswith(LEGEND_START))
        v.send("Escape")
        self.assertEqual(v.status(), 0)
        self.assertEqual(self.window(v), expect(1, 23))

    def test_paging_session(self):
        v = self.viewer(numbered(60))
        v.wait_row(23, "L23")
        v.send("NPage")
        self.wait_window(v, expect(24, 46))
        v.send("NPage")
        self.wait_window(v, expect(47, 60))
        v.send("PPage")
        self.wait_window(v, expect(24, 46))
        for _ in range(30):
            v.send("Down")
        v.send("PPage")
        self.wait_window(v, expect(15, 37))
        v.send("PPage", "PPage")
        self.wait_window(v, expect(1, 23))
        v.send("Up", "Escape")
        self.assertEqual(v.status(), 0)
        self.assertEqual(self.window(v), expect(1, 23))
        self.assertTrue(v.row(25).startswith(LEGEND_START))


if __name__ == "__main__":
    unittest.main()
