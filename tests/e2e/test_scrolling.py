"""Line scrolling and paging back on a 60-line text, as a terminal shows them."""
import unittest

from harness import ViewerTestCase

LEGEND_START = "[ESC] ENDE"


def line(n, wide=False):
    """Line n of the fixture: "L<n>", on a wide fixture every fifth one filling all 80 columns."""
    text = "L%d" % n
    return text + "=" * (80 - len(text)) if wide and n % 5 == 0 else text


def fixture(wide=False):
    return "".join(line(n, wide) + "\r\n" for n in range(1, 61)).encode()


def expect(first, last, wide=False):
    rows = [line(n, wide) for n in range(first, last + 1)]
    return rows + [""] * (23 - len(rows))


class Scrolling(ViewerTestCase):
    def window(self, v):
        return v.rows()[:23]

    def wait_window(self, v, want):
        v.wait_for(lambda: self.window(v) == want, what="rows %s..%s" % (want[0], want[-1]))

    def test_scrolling_session(self):
        for wide in (False, True):
            with self.subTest(wide=wide):
                v = self.viewer(fixture(wide))
                v.wait_row(23, line(23, wide))
                for _ in range(10):
                    v.send("Down")
                self.wait_window(v, expect(11, 33, wide))
                for _ in range(3):
                    v.send("Up")
                self.wait_window(v, expect(8, 30, wide))
                for _ in range(40):  # past the end: stops with line 60 on row 23
                    v.send("Down")
                self.wait_window(v, expect(38, 60, wide))
                for _ in range(50):  # past the start
                    v.send("Up")
                self.wait_window(v, expect(1, 23, wide))
                self.assertEqual(v.row(24), "")
                self.assertTrue(v.row(25).startswith(LEGEND_START))
                v.send("Escape")
                self.assertEqual(v.status(), 0)
                self.assertEqual(self.window(v), expect(1, 23, wide))

    def test_paging_session(self):
        v = self.viewer(fixture())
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
