"""F3 with the printer a file, a full device, a path that cannot be opened, and the text itself."""
import os
import unittest

from harness import ViewerTestCase, numbered

TEXT = b"Gr\x81\xe1e\r\n\xc9\xcd\xbb\r\n\xfa\r\nlast line\r\n"


class Printing(ViewerTestCase):
    def test_f3_twice_prints_the_text_twice_into_a_file(self):
        v = self.viewer(TEXT)
        v.wait_row(4, "last line")
        v.send("F3")
        v.wait_for(lambda: os.path.exists(v.path("printer.out")) and
                   os.path.getsize(v.path("printer.out")) == len(TEXT), what="the first print")
        v.send("F3")
        v.wait_for(lambda: os.path.getsize(v.path("printer.out")) == 2 * len(TEXT), what="the second print")
        v.send("Escape")
        self.assertEqual(v.status(), 0)
        with open(v.path("printer.out"), "rb") as f:
            self.assertEqual(f.read(), TEXT + TEXT)

    def test_printer_failing_every_byte_changes_nothing_on_screen(self):
        # /dev/full fails every write; unset, without a parallel port, nothing is attached.
        for printer in ("/dev/full", None):
            with self.subTest(printer=printer):
                if printer is None and os.path.exists("/dev/lp0"):
                    self.skipTest("this machine has /dev/lp0: a real printer must not get test text")
                v = self.viewer(numbered(30), env={"LESEMICH_PRINTER": printer})
                v.wait_row(23, "L23")
                before = v.rows()
                v.send_and_settle("F3")  # the run is over before the next key is read
                v.send("Down")
                v.wait_row(1, "L2")
                v.send("Up")
                v.wait_row(1, "L1")
                self.assertEqual(v.rows(), before)
                v.send("Escape")
                self.assertEqual(v.status(), 0)
                self.assertFalse(os.path.exists("/dev/lp0"))

    def test_a_file_printer_at_its_size_limit_fails_its_bytes_and_the_viewer_goes_on(self):
        v = self.viewer(numbered(300), file_limit=1000)
        v.wait_row(23, "L23")
        v.send("F3")
        v.wait_for(lambda: os.path.exists(v.path("printer.out")) and os.path.getsize(v.path("printer.out")) == 1000,
                   what="the printer file at its limit")
        v.send("Down")
        v.wait_row(1, "L2")
        v.send("Escape")
        self.assertEqual(v.status(), 0)
        with open(v.path("printer.out"), "rb") as f:
            self.assertEqual(f.read(), numbered(300)[:1000])

    def test_path_that_cannot_be_opened_is_runtime_error_2(self):
        v = self.viewer(numbered(30), env={"LESEMICH_PRINTER": "/nonexistent-dir/printer"})
        self.assertEqual(v.status(), 2)
        self.assertEqual(v.row(1), "Runtime error 002 at 0001:0001.")
        self.assertEqual([r for r in v.rows()[1:] if r], [])  # the text was not shown

    def test_printer_naming_the_text_file_leaves_it_unchanged(self):
        v = self.viewer(TEXT, env={"LESEMICH_PRINTER": "lesemich.dat"})
        path = v.path("lesemich.dat")
        before = os.stat(path)
        v.wait_row(4, "last line")
        v.send("F3", "Down")
        v.send("Escape")
        self.assertEqual(v.status(), 0)
        after = os.stat(path)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), TEXT)
        self.assertEqual((before.st_size, before.st_mtime_ns), (after.st_size, after.st_mtime_ns))


if __name__ == "__main__":
    unittest.main()
