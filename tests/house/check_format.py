#!/usr/bin/env python3
"""The sources under src/ and tests/ as .clang-format lays them out.

    check_format.py ROOT            fails (1) on a file not laid out so, and changes nothing
    check_format.py ROOT --apply    lays them out (make format)

Where no clang-format 18 or later is installed (the configuration uses options older ones do not
know) it says so and exits 77, which the test counts as skipped. CLANG_FORMAT names the one to use.
"""
import os
import re
import shutil
import subprocess
import sys

root = sys.argv[1]
apply = "--apply" in sys.argv[2:]


def version(program):
    try:
        out = subprocess.run([program, "--version"], capture_output=True, text=True, timeout=30).stdout
    except OSError:
        return 0
    found = re.search(r"version (\d+)\.", out)
    return int(found.group(1)) if found else 0


chosen = os.environ.get("CLANG_FORMAT")
candidates = [chosen] if chosen else [f"clang-format-{v}" for v in range(30, 17, -1)] + ["clang-format"]
found = (shutil.which(c) for c in candidates)
program = next((p for p in found if p and version(p) >= 18), None)
if program is None:
    print("no clang-format 18 or later (Debian 12: apt-get install clang-format-19)", file=sys.stderr)
    sys.exit(77)

files = sorted(
    os.path.join(folder, name)
    for top in ("src", "tests")
    for folder, _, names in os.walk(os.path.join(root, top))
    for name in names
    if name.endswith((".cpp", ".h"))
)
how = ["-i"] if apply else ["--dry-run", "-Werror"]
result = subprocess.run([program, "--style=file", *how, *files], cwd=root, timeout=300)
if result.returncode != 0 and not apply:
    print("not laid out as .clang-format says: make format lays them out", file=sys.stderr)
sys.exit(result.returncode)
