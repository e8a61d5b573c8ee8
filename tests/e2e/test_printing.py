"""F3 with the printer a file, a full device, a stuck FIFO, a command, and the text itself."""
import os
import time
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

    def test_full_device_changes_nothing_on_screen(self):
        v = self.viewer(numbered(30), env={"LESEMICH_PRINTER": "/dev/full"})
        v.wait_row(23, "L23")
        before = v.rows()
        v.send("F3")
        time.sleep(0.3)  # a run on a printer that fails every byte is over at once
        v.send("Down")
        v.wait_row(1, "L2")
        v.send("Up")
        v.wait_row(1, "L1")
        self.assertEqual(v.rows(), before)
        v.send("Escape")
        self.assertEqual(v.status(), 0)

    def test_stuck_fifo_gives_the_viewer_back_on_a_key(self):
        readers = []

        def make_fifo(d):
            # The printer is a FIFO whose reader never reads.
            os.mkfifo(os.path.join(d, "printer.out"))
            readers.append(os.open(os.path.join(d, "printer.out"), os.O_RDONLY | os.O_NONBLOCK))

        big = b"".join(b"%05d %s\r\n" % (n, b"x" * 70) for n in range(1, 2001))  # far more than a pipe holds
        v = self.viewer(big, setup=make_fifo)
        self.addCleanup(os.close, readers[0])
        v.wait_row(1, "00001 " + "x" * 70)
        v.send("F3")
        time.sleep(1.0)  # the pipe is full and the run stuck on a byte
        pressed = time.monotonic()
        v.send("x")  # ends the run; taken by it
        v.send("Down")
        v.wait_row(1, "00002 " + "x" * 70, timeout=10)
        self.assertLess(time.monotonic() - pressed, 5.0)
        v.send("Escape")
        self.assertEqual(v.status(), 0)

    def test_path_that_cannot_be_opened_is_runtime_error_2(self):
        v = self.viewer(numbered(30), env={"LESEMICH_PRINTER": "/nonexistent-dir/printer"})
        self.assertEqual(v.status(), 2)
        self.assertEqual(v.row(1), "Runtime error 002 at 0001:0001.")
        self.assertEqual([r for r in v.rows()[1:] if r], [])  # the text was not shown

    def test_without_setting_and_without_a_parallel_port_f3_does_no_harm(self):
        if os.path.exists("/dev/lp0"):
            self.skipTest("this machine has /dev/lp0: a real printer must not get test text")
        v = self.viewer(numbered(30), env={"LESEMICH_PRINTER": None})
        v.wait_row(23, "L23")
        v.send("F3")
        time.sleep(0.3)  # the run on a printer with nothing attached is over at once
        v.send("Down")
        v.wait_row(1, "L2")
        v.send("Escape")
        self.assertEqual(v.status(), 0)
        self.assertFalse(os.path.exists("/dev/lp0"))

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

    def test_command_gets_the_bytes_and_the_end_of_input_when_the_viewer_ends(self):
        v = self.viewer(TEXT, env={"LESEMICH_PRINTER": "|cat > spooled; echo noise; echo more >&2"})
        v.wait_row(4, "last line")
        v.send("F3")
        v.send("Escape")
        self.assertEqual(v.status(), 0)
        v.wait_for(lambda: os.path.exists(v.path("spooled")) and os.path.getsize(v.path("spooled")) == len(TEXT),
                   what="the command's output")
        with open(v.path("spooled"), "rb") as f:
            self.assertEqual(f.read(), TEXT)
        self.assertNotIn("noise", "\n".join(v.rows()))
        self.assertNotIn("more", "\n".join(v.rows()))


if __name__ == "__main__":
    unittest.main()
