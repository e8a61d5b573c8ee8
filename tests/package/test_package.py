"""make package's Debian package: built from this build, unpacked into a scratch root, and
checked: the program runs from there, the manual page is there as Debian wants it, and lintian
(where it is installed) reports no error or warning."""
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = os.environ.get("LESEMICH_BUILD") or os.path.join(os.path.dirname(__file__), "..", "..", "build")


class Package(unittest.TestCase):
    def setUp(self):
        for tool in ("cpack", "dpkg-deb", "dpkg-shlibdeps"):
            if shutil.which(tool) is None:
                self.skipTest("%s is missing (cmake, dpkg, dpkg-dev)" % tool)
        self.dir = tempfile.mkdtemp(prefix="lesemich-package-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        subprocess.run(["cpack", "-G", "DEB", "-B", self.dir, "--config", os.path.join(BUILD, "CPackConfig.cmake")],
                       check=True, capture_output=True)
        debs = [n for n in os.listdir(self.dir) if n.endswith(".deb")]
        self.assertEqual(len(debs), 1, debs)
        self.deb = os.path.join(self.dir, debs[0])

    def test_unpacked_it_holds_the_program_and_its_manual_page(self):
        root = os.path.join(self.dir, "root")
        subprocess.run(["dpkg-deb", "-x", self.deb, root], check=True)
        program = os.path.join(root, "usr", "bin", "lesemich")
        self.assertTrue(os.access(program, os.X_OK))
        # Where there is no text it ends quietly with status 0.
        empty = os.path.join(self.dir, "empty")
        os.mkdir(empty)
        run = subprocess.run([program], cwd=empty, stdin=subprocess.DEVNULL, capture_output=True, timeout=10)
        self.assertEqual(run.returncode, 0)
        page = os.path.join(root, "usr", "share", "man", "man1", "lesemich.1.gz")
        with gzip.open(page, "rb") as f:
            text = f.read()
        with open(os.path.join(os.path.dirname(__file__), "..", "..", "doc", "lesemich.1"), "rb") as f:
            self.assertEqual(text, f.read())
        with open(page, "rb") as f:
            self.assertEqual(f.read(8)[4:8], b"\0\0\0\0", "the gzip header keeps a time")
        self.assertTrue(os.path.exists(os.path.join(root, "usr", "share", "doc", "lesemich", "copyright")))
        depends = subprocess.run(["dpkg-deb", "-f", self.deb, "Depends"], capture_output=True, text=True,
                                 check=True).stdout
        for library in ("libc6", "libstdc++6", "libtinfo6"):
            self.assertIn(library, depends)

    def test_lintian_finds_no_error_and_no_warning(self):
        if shutil.which("lintian") is None:
            self.skipTest("lintian is not installed")
        # lintian leaves a cache of what it read of the ELF files in the temporary directory: the scratch one
        out = subprocess.run(["lintian", "--tag-display-limit", "0", self.deb], capture_output=True, text=True,
                             env=dict(os.environ, TMPDIR=self.dir))
        complaints = [line for line in out.stdout.splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual(complaints, [])


if __name__ == "__main__":
    unittest.main()
