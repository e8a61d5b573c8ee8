#!/usr/bin/env python3
"""Fails where a source file under src/ or tests/ is not laid out as .clang-format says.

Skipped (77) where no clang-format 18 or later is installed: the configuration uses options
older ones do not know. CLANG_FORMAT names the one to use.
"""
import os
import re
import shutil
import subprocess
import sys

root = sys.argv[1]


def version(program):
    try:
        out = subprocess.run([program, "--version"], capture_output=True, text=True, timeout=30).stdout
    except OSError:
        return 0
    found = re.search(r"version (\d+)\.", out)
    return int(found.group(1)) if found else 0


candidates = [os.environ.get("CLANG_FORMAT", "")] + [f"clang-format-{v}" for v in range(30, 17, -1)] + ["clang-format"]
program = next((shutil.which(c) for c in candidates if c and shutil.which(c) and version(shutil.which(c)) >= 18), None)
if program is None:
    print("no clang-format 18 or later: skipped")
    sys.exit(77)

files = sorted(
    os.path.join(folder, name)
    for top in ("src", "tests")
    for folder, _, names in os.walk(os.path.join(root, top))
    for name in names
    if name.endswith((".cpp", ".h"))
)
result = subprocess.run([program, "--style=file", "--dry-run", "-Werror", *files], cwd=root, timeout=300)
if result.returncode != 0:
    print("not laid out as .clang-format says: make format lays them out")
sys.exit(result.returncode)
