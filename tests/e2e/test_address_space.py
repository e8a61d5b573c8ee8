"""Tight address-space limits, from the lowest at which the dynamic loader starts the program up to
8 MB: the viewer ends with run-time error 203 or shows the page, never by a signal."""
import os
import resource
import shutil
import subprocess
import unittest

from harness import PROGRAM, scratch_dir

SANITIZED = os.environ.get("LESEMICH_SANITIZED", "0") not in ("", "0", "FALSE", "OFF")
# What the loader and the C library write where they cannot start a program at all.
LOADER_REFUSES = (b"error while loading shared libraries", b"cannot allocate TLS")


@unittest.skipIf(SANITIZED, "the sanitizers reserve more address space than any limit here")
class AddressSpace(unittest.TestCase):
    def test_every_limit_to_8_mb_ends_with_203_or_the_page(self):
        directory = scratch_dir()
        self.addCleanup(shutil.rmtree, directory, True)
        with open(os.path.join(directory, "lesemich.dat"), "wb") as f:
            f.write(b"".join(b"L%d\r\n" % n for n in range(1, 40)))
        with open(os.path.join(directory, "keys"), "wb") as f:
            f.write(b"\x1b")
        env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "LESEMICH_PRINTER": os.devnull,
               "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        outcomes = {}
        started = False
        for kb in range(4096, 8192 + 1, 4):
            def limit(size=kb * 1024):
                resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
                resource.setrlimit(resource.RLIMIT_AS, (size, size))
            with open(os.path.join(directory, "keys"), "rb") as keys:
                run = subprocess.run([os.path.abspath(PROGRAM)], cwd=directory, env=env, stdin=keys,
                                     capture_output=True, preexec_fn=limit, timeout=20)
            if run.returncode == 127 and any(words in run.stderr for words in LOADER_REFUSES):
                self.assertFalse(started, "%d KB: the loader refused above a limit it started at" % kb)
                continue
            started = True
            if run.returncode == 203:  # its report too where there is room for it
                outcome = "203"
            else:
                self.assertEqual(run.returncode, 0, "%d KB: %r" % (kb, run.stderr[-200:]))
                self.assertIn(b"DRUCKEN", run.stdout, "%d KB: the page" % kb)
                outcome = "page"
            outcomes.setdefault(outcome, []).append(kb)
        self.assertTrue(started, "the loader refused every limit up to 8 MB")
        self.assertIn("203", outcomes)


if __name__ == "__main__":
    unittest.main()
