#!/usr/bin/env python3
"""Makes the framework copy that the Windows compile check (tests/windows) compiles against.

The check configures a Windows build on Linux with the MinGW-w64 cross compiler and compiles the
product's sources for Windows without generating code. The framework refuses MinGW, so the check
uses a scratch copy of the framework tree, changed in these places only:

- the "MinGW is not supported" error in juce_TargetPlatform.h gives way to MinGW's 64-bit setting
  (the framework takes JUCE_64BIT from the Microsoft compiler only);
- juce_StandardHeader.h includes <cstring>, which the framework's headers use and which Microsoft's
  headers bring in on their own;
- Debian's 32-bit patch is taken out: it adds operator<< (String&, unsigned int), the same function
  as the framework's operator<< (String&, juce_wchar) where juce_wchar is a 32-bit unsigned int;
- the framework's helper program juceaide, which runs on the build machine, is taken from the
  Linux build (TARNWICK_HOST_JUCEAIDE) instead of being built again for the cross build.

The copy is remade when the framework tree has changed since it was made (a patch applied to it) or
when this recipe changes. Idempotent: quick when the copy is up to date.

usage: windows_check_framework.py <framework dir> <copy dir>
"""

import os
import pathlib
import shutil
import subprocess
import sys

RECIPE = "4"
STAMP = ".tarnwick-windows-check"

JUCEAIDE_SHORTCUT = """\
# Windows compile check: the build machine's juceaide, already built, in place of a new build.
if(DEFINED TARNWICK_HOST_JUCEAIDE)
    add_executable(juceaide IMPORTED GLOBAL)
    set_target_properties(juceaide PROPERTIES IMPORTED_LOCATION "${TARNWICK_HOST_JUCEAIDE}")
    add_executable(juce::juceaide ALIAS juceaide)
    set(JUCE_JUCEAIDE_NAME juceaide CACHE INTERNAL "The name of the juceaide program")
    return()
endif()

"""


def replace_once (path, old, new):
    data = path.read_bytes()

    if data.count (old) != 1:
        raise SystemExit (f"{path}: expected text found {data.count (old)} times: {old!r}")

    path.write_bytes (data.replace (old, new))


def newer_than (tree, stamp_time):
    for directory, _, files in os.walk (tree):
        if os.stat (directory).st_mtime > stamp_time:
            return True

        for name in files:
            if os.lstat (os.path.join (directory, name)).st_mtime > stamp_time:
                return True

    return False


def up_to_date (source, copy):
    stamp = copy / STAMP

    if not stamp.is_file() or stamp.read_text().strip() != RECIPE:
        return False

    return not newer_than (source, stamp.stat().st_mtime)


def make_copy (source, copy):
    work = copy.with_name (copy.name + ".tmp")
    shutil.rmtree (work, ignore_errors=True)
    shutil.copytree (source, work, symlinks=True)

    core = work / "modules/juce_core"

    replace_once (core / "system/juce_TargetPlatform.h",
                  b'#error "MinGW is not supported. Please use an alternative compiler."',
                  b"#ifdef _WIN64\r\n      #define JUCE_64BIT 1\r\n    #else\r\n      #define JUCE_32BIT 1\r\n    #endif")

    replace_once (core / "system/juce_StandardHeader.h",
                  b"#include <cstddef>\r\n",
                  b"#include <cstddef>\r\n#include <cstring>\r\n")

    patch_32bit = work / "debian/patches/32bit.patch"

    if patch_32bit.is_file() and b"unsigned int number);" in (core / "text/juce_String.h").read_bytes():
        subprocess.run (["patch", "-R", "-p1", "-s", "-i", str (patch_32bit)], cwd=work, check=True)

    juceaide = work / "extras/Build/juceaide/CMakeLists.txt"
    juceaide.write_bytes (JUCEAIDE_SHORTCUT.encode() + juceaide.read_bytes())

    (work / STAMP).write_text (RECIPE + "\n")
    shutil.rmtree (copy, ignore_errors=True)
    work.rename (copy)


def main():
    if len (sys.argv) != 3:
        print (__doc__, file=sys.stderr)
        return 2

    source = pathlib.Path (sys.argv[1]).resolve()
    copy = pathlib.Path (sys.argv[2]).resolve()

    if not (source / "CMakeLists.txt").is_file():
        raise SystemExit (f"no framework tree in {source}")

    if not up_to_date (source, copy):
        make_copy (source, copy)
        print (f"made the framework copy for the Windows compile check in {copy}")

    return 0


if __name__ == "__main__":
    sys.exit (main())
