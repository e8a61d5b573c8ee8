"""F3 with a printer that takes its bytes slowly or not at all: a stuck FIFO, a slow one."""
import fcntl
import os
import struct
import termios
import threading
import time
import unittest

from harness import ViewerTestCase

TEXT = b"Gr\x81\xe1e\r\n\xc9\xcd\xbb\r\n\xfa\r\nlast line\r\n"


class Printing(ViewerTestCase):
    def test_stuck_fifo_gives_the_viewer_back_after_the_wait(self):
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
        v.wait_for(lambda: struct.unpack("i", fcntl.ioctl(readers[0], termios.FIONREAD, b"\0" * 4))[0] >= 65536,
                   what="the pipe to fill")  # the run is stuck on a byte
        v.send("x")  # ends the run once the stuck byte has had its wait; taken by it
        v.send("Down")
        v.wait_row(1, "00002 " + "x" * 70, timeout=30)
        v.send("Escape")
        self.assertEqual(v.status(), 0)

    def test_escape_and_pgdn_a_second_later_during_a_stuck_run_end_it_and_then_page(self):
        readers = []

        def make_fifo(d):
            os.mkfifo(os.path.join(d, "printer.out"))
            readers.append(os.open(os.path.join(d, "printer.out"), os.O_RDONLY | os.O_NONBLOCK))

        big = b"".join(b"%05d %s\r\n" % (n, b"x" * 70) for n in range(1, 2001))
        v = self.viewer(big, setup=make_fifo)
        self.addCleanup(os.close, readers[0])
        v.wait_row(1, "00001 " + "x" * 70)
        v.send("F3")
        v.wait_for(lambda: struct.unpack("i", fcntl.ioctl(readers[0], termios.FIONREAD, b"\0" * 4))[0] >= 65536,
                   what="the pipe to fill")
        v.send("Escape")  # ends the run; taken by it
        time.sleep(1)
        v.send("NPage")  # a key of its own, however long the run still takes
        v.wait_row(1, "00024 " + "x" * 70, timeout=30)
        v.send("Escape")
        self.assertEqual(v.status(), 0)

    def test_a_key_ends_a_run_on_a_slow_printer_after_the_whole_line(self):
        lines = [b"%05d %s\r\n" % (n, b"x" * 70) for n in range(1, 3001)]
        for trial in range(3):
            with self.subTest(trial=trial):
                readers = []

                def make_fifo(d):
                    os.mkfifo(os.path.join(d, "printer.out"))
                    readers.append(os.open(os.path.join(d, "printer.out"), os.O_RDONLY | os.O_NONBLOCK))

                v = self.viewer(b"".join(lines), setup=make_fifo)
                self.addCleanup(os.close, readers[0])
                printed = bytearray()
                stop = threading.Event()

                def slow_printer():  # busy between bytes, as every real printer is
                    while not stop.is_set():
                        try:
                            printed.extend(os.read(readers[0], 200))
                        except BlockingIOError:
                            pass
                        time.sleep(0.005)
                reader = threading.Thread(target=slow_printer)
                v.wait_row(1, "00001 " + "x" * 70)
                reader.start()
                v.send("F3")
                v.wait_for(lambda: len(printed) > 2000 + 1000 * trial, what="the run to be under way")
                v.send("x")
                v.send("Down")
                v.wait_row(1, "00002 " + "x" * 70)
                stop.set()  # the run is over: what is left in the pipe is its end
                reader.join()
                while True:
                    try:
                        chunk = os.read(readers[0], 65536)
                    except BlockingIOError:
                        break
                    if not chunk:
                        break
                    printed.extend(chunk)
                self.assertTrue(printed.endswith(b"\r\n"), printed[-100:])
                count = bytes(printed).count(b"\r\n")
                self.assertEqual(bytes(printed), b"".join(lines[:count]))
                self.assertLess(count, len(lines))
                v.send("Escape")
                self.assertEqual(v.status(), 0)
                v.close()


if __name__ == "__main__":
    unittest.main()
