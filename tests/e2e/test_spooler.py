"""The README's spooler example against a real spooler: a cupsd of the test's own with a PDF printer
as the default destination; F3 makes a job that prints while the viewer still runs."""
import glob
import os
import re
import shutil
import subprocess
import time
import unittest

from harness import LEGEND, ViewerTestCase, scratch_dir

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLE = os.path.join(HERE, "..", "..", "examples", "lesemich.dat")
README = os.path.join(HERE, "..", "..", "README.md")
PPD = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"


def readme_spooler_settings():
    """The settings of the README's spooler example, as a user would copy them."""
    with open(README) as f:
        for line in f:
            if re.search(r"LESEMICH_PRINTER='\|[^']*\blp\b", line):
                return {name: quoted or plain
                        for name, quoted, plain in re.findall(r"(LESEMICH_\w+)=(?:'([^']*)'|(\S+))", line)}
    raise AssertionError("the README has no spooler example")


# The screen's glyphs of code page 437: Python's codec for the printable bytes, the classic
# pictures for the control range, as the screen shows them.
LOW = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def screen_glyphs(line):
    return "".join(LOW[b] if b < 32 else "⌂" if b == 0x7F else bytes([b]).decode("cp437") for b in line)


def word_lengths(line):
    return [len(word) for word in line.split()]


class Spooler:
    """cupsd on a socket in a directory of its own, with one cups-pdf printer as the default."""

    def __init__(self):
        self.dir = scratch_dir()
        self.name = "lesemich%d" % os.getpid()
        self.out = os.path.join(self.dir, "out")
        for sub in ("etc", "spool", "tmp", "cache", "state", "log", "out", "pdfspool"):
            os.mkdir(os.path.join(self.dir, sub))
        for sub in ("spool", "tmp", "out", "pdfspool"):
            os.chmod(os.path.join(self.dir, sub), 0o1777)
        os.chmod(self.dir, 0o755)
        self.socket = os.path.join(self.dir, "cups.sock")
        with open(os.path.join(self.dir, "etc", "cupsd.conf"), "w") as f:
            f.write("Listen %s\nLogLevel warn\nWebInterface No\nBrowsing Off\n"
                    "<Location />\n Order allow,deny\n Allow all\n</Location>\n"
                    "<Policy default>\n <Limit All>\n  Order allow,deny\n  Allow all\n </Limit>\n</Policy>\n"
                    "PreserveJobFiles Yes\n" % self.socket)
        with open(os.path.join(self.dir, "etc", "cups-files.conf"), "w") as f:
            for key, sub in (("ServerRoot", "etc"), ("RequestRoot", "spool"), ("TempDir", "tmp"),
                             ("CacheDir", "cache"), ("StateDir", "state")):
                f.write("%s %s\n" % (key, os.path.join(self.dir, sub)))
            for key in ("ErrorLog", "AccessLog", "PageLog"):
                f.write("%s %s\n" % (key, os.path.join(self.dir, "log", key.lower())))
        # The PDF printer reads the configuration named after its device URI, from /etc/cups only:
        # the scheduler and its printers see a directory of the test's own there, in a mount
        # namespace of theirs, so nothing is written to the machine's /etc/cups.
        etc_cups = os.path.join(self.dir, "etc-cups")
        os.mkdir(etc_cups)
        with open(os.path.join(etc_cups, "cups-pdf-%s.conf" % self.name), "w") as f:
            f.write("Out %s\nAnonDirName %s\nSpool %s\nLabel 0\n"
                    % (self.out, self.out, os.path.join(self.dir, "pdfspool")))
        self.env = dict(os.environ, CUPS_SERVER=self.socket)
        self.daemon = subprocess.Popen(
            ["unshare", "--mount", "--propagation", "private", "sh", "-c",
             'mount --bind "$0" /etc/cups && exec /usr/sbin/cupsd -f -c "$1" -s "$2"', etc_cups,
             os.path.join(self.dir, "etc", "cupsd.conf"), os.path.join(self.dir, "etc", "cups-files.conf")],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while subprocess.run(["lpstat", "-r"], env=self.env, capture_output=True).returncode != 0:
            if time.monotonic() > deadline or self.daemon.poll() is not None:
                raise RuntimeError("cupsd did not start")
            time.sleep(0.1)
        for command in (["lpadmin", "-p", self.name, "-E", "-v", "cups-pdf:/" + self.name, "-P", PPD],
                        ["lpadmin", "-d", self.name]):
            # A scheduler that answers may still be starting up: it is asked again for a while.
            while True:
                done = subprocess.run(command, env=self.env, capture_output=True, text=True)
                if done.returncode == 0:
                    break
                if time.monotonic() > deadline:
                    raise RuntimeError("%s: %s" % (" ".join(command), done.stderr))
                time.sleep(0.2)

    def all_jobs_done(self):
        """A job was made and none is left to finish (the PDF printer has closed its file)."""
        done = subprocess.run(["lpstat", "-W", "completed", "-o"], env=self.env, capture_output=True, text=True)
        pending = subprocess.run(["lpstat", "-o"], env=self.env, capture_output=True, text=True)
        return done.stdout.strip() != "" and pending.stdout.strip() == ""

    def pdfs(self):
        return sorted(glob.glob(os.path.join(self.out, "*.pdf")))

    def close(self):
        self.daemon.terminate()
        try:
            self.daemon.wait(10)
        except subprocess.TimeoutExpired:
            self.daemon.kill()
        shutil.rmtree(self.dir, ignore_errors=True)


class ReadmeSpoolerExample(ViewerTestCase):
    def test_f3_prints_the_bundled_text_through_the_spooler_while_the_viewer_runs(self):
        missing = [tool for tool in ("/usr/sbin/cupsd", "unshare", "lp", "lpadmin", "lpstat", "pdftoppm", "pdftotext", "iconv")
                   if shutil.which(tool) is None] + ([PPD] if not os.path.exists(PPD) else [])
        if missing:
            self.skipTest("no spooler to test against: %s missing (cups, cups-bsd, printer-driver-cups-pdf, "
                          "poppler-utils)" % ", ".join(missing))
        if os.geteuid() != 0:
            self.skipTest("cupsd and its PDF printer need root: not root here")
        spooler = Spooler()
        self.addCleanup(spooler.close)
        with open(EXAMPLE, "rb") as f:
            text = f.read()
        settings = readme_spooler_settings()
        self.assertEqual(settings.get("LESEMICH_PRINT_CHARSET", "").lower(), "utf-8", settings)
        v = self.viewer(text, env=dict(settings, CUPS_SERVER=spooler.socket))
        v.wait_row(25, LEGEND)
        v.send("F3")
        v.wait_for(lambda: spooler.pdfs() and spooler.all_jobs_done(), timeout=90, what="the printed PDF")
        self.assertFalse(os.path.exists(v.path("status")), "the job came only when the viewer ended")
        pdf = spooler.pdfs()[0]

        # The job the spooler received holds exactly the screen's glyphs, line for line.
        lines = text.split(b"\r\n")[:-1]
        expected = "".join(screen_glyphs(line[:80]) + "\r\n" for line in lines).encode()
        spooled = glob.glob(os.path.join(spooler.dir, "spool", "d*-001"))
        self.assertEqual(len(spooled), 1, os.listdir(os.path.join(spooler.dir, "spool")))
        with open(spooled[0], "rb") as f:
            self.assertEqual(f.read(), expected)

        # The first page is not blank: a good share of its pixels is ink.
        page = os.path.join(spooler.dir, "page")
        subprocess.run(["pdftoppm", "-f", "1", "-l", "1", "-r", "30", "-gray", pdf, page], check=True)
        with open(glob.glob(page + "*.pgm")[0], "rb") as f:
            data = f.read()
        header_end = data.index(b"255\n") + 4
        pixels = data[header_end:]
        dark = sum(1 for b in pixels if b < 128)
        self.assertGreater(dark, len(pixels) // 200, "the first page is blank")

        # The text itself: the printer's fonts carry no character map, so pdftotext gives other
        # glyphs, one for one; the lines' word lengths still show it is this text, line for line.
        printed = subprocess.run(["pdftotext", "-layout", "-f", "1", "-l", "1", pdf, "-"], capture_output=True,
                                 text=True, check=True).stdout.split("\n")
        patterns = [word_lengths(line) for line in printed if len(line.split()) >= 3]
        source = [word_lengths(line) for line in text.decode("cp437").split("\r\n") if len(line.split()) >= 3]
        self.assertGreater(len(patterns), 5, "\n".join(printed))
        found = sum(1 for p in patterns if p in source)
        self.assertGreaterEqual(found, len(patterns) * 3 // 4, "\n".join(printed))
        v.send("Escape")
        self.assertEqual(v.status(), 0)


if __name__ == "__main__":
    unittest.main()
