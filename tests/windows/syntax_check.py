#!/usr/bin/env python3
"""Compiles the product's sources for Windows without generating code.

Reads the compilation database of a Windows build configured with MinGW, takes the command of every
source file in the given folders, and runs it with -fsyntax-only instead of writing an object file.
Every source file of those folders must be in the database. Prints each failing file's diagnostics
and exits non-zero when any file fails to compile.

usage: syntax_check.py <compile_commands.json> <source dir> <folder>...
"""

import concurrent.futures
import json
import os
import pathlib
import shlex
import subprocess
import sys
import time


def syntax_only (arguments):
    """The compile command with its output file and code generation taken out."""
    result = []
    skip = False

    for argument in arguments:
        if skip:
            skip = False
        elif argument == "-o":
            skip = True
        elif not argument.startswith ("-o"):
            result.append (argument)

    return result + ["-fsyntax-only"]


def main():
    if len (sys.argv) < 4:
        print (__doc__, file=sys.stderr)
        return 2

    database = pathlib.Path (sys.argv[1])
    source_dir = pathlib.Path (sys.argv[2]).resolve()
    folders = [source_dir / folder for folder in sys.argv[3:]]

    entries = {}

    for entry in json.loads (database.read_text()):
        path = pathlib.Path (entry["file"]).resolve()

        if any (folder in path.parents for folder in folders):
            arguments = entry.get ("arguments") or shlex.split (entry["command"])
            entries[path] = (entry["directory"], syntax_only (arguments))

    expected = sorted (p.resolve() for folder in folders for p in folder.glob ("*.cpp"))
    missing = [p for p in expected if p not in entries]

    if not expected or missing:
        print ("not in the Windows build's compilation database:",
               *(str (p) for p in missing or folders), sep="\n  ")
        return 1

    def compile_one (path):
        directory, arguments = entries[path]
        run = subprocess.run (arguments, cwd=directory, capture_output=True, text=True)
        return path, run.returncode, run.stdout + run.stderr

    jobs = int (os.environ.get ("TARNWICK_WINDOWS_CHECK_JOBS", "4"))
    start = time.monotonic()
    failed = []

    with concurrent.futures.ThreadPoolExecutor (max_workers=jobs) as pool:
        for path, code, output in pool.map (compile_one, expected):
            name = path.relative_to (source_dir)

            if code != 0:
                failed.append (name)
                print (f"FAILED {name}\n{output}")
            elif output.strip():
                print (f"warnings in {name}\n{output}")

    print (f"{len (expected) - len (failed)} of {len (expected)} files compile for Windows "
           f"({time.monotonic() - start:.0f} s)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit (main())
