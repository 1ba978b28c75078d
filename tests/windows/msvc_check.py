#!/usr/bin/env python3
"""Checks two things of the product's Windows code that the syntax-only compile with MinGW cannot see.

1. Library pragmas reach the Microsoft compilers. Every source file of the given folders that names
   a library with `#pragma comment (lib, ...)` is preprocessed as clang-cl does it (clang in cl
   mode, 64-bit Windows: _MSC_VER, _WIN32, _WIN64 and __clang__) and as the Microsoft compiler
   does it (the same without __clang__), and each of its pragmas must come through both. The
   framework counts clang-cl as clang, not as MSVC (JUCE_MSVC is not defined there), so a pragma
   under JUCE_MSVC is lost for clang-cl and its library is never linked. Only the file's own
   directives are evaluated: the framework's juce_core.h stands for the part of it that derives the
   platform and compiler macros (juce_TargetPlatform.h), and every other header is empty.

2. The time formats keep to C89's conversions. The format string of every strftime, wcsftime and
   std::put_time call must be a literal whose conversions are all in C89 (%a %A %b %B %c %d %H %I
   %j %m %M %p %S %U %w %W %x %X %y %Y %Z %%): the C runtime that MinGW builds link (msvcrt.dll)
   has none of C99's (%F, %T, %e, %z, ...), nor the E and O modifiers.

Exits non-zero, naming each fault, when either check fails or finds nothing to check.

usage: msvc_check.py <clang> <framework modules dir> <source dir> <folder>...
"""

import pathlib
import re
import subprocess
import sys
import tempfile

C89_CONVERSIONS = set ("aAbBcdHIjmMpSUwWxXyYZ%")
TIME_FORMAT_CALL = re.compile (r"\b(?:strftime|wcsftime|put_time)\s*\(")
STRING_LITERAL = re.compile (r'(?:L|u8|u|U)?"((?:[^"\\\n]|\\.)*)"')
MISSING_HEADER = re.compile (r"fatal error: '([^']+)' file not found")

COMPILERS = {
    "clang-cl": [],
    "the Microsoft compiler": ["/U__clang__"],
}


def without_comments (text):
    """The text with its comments blanked out (string and character literals kept)."""
    result = []
    i = 0

    while i < len (text):
        if text.startswith ("//", i):
            end = text.find ("\n", i)
            i = len (text) if end < 0 else end
        elif text.startswith ("/*", i):
            end = text.find ("*/", i + 2)
            i = len (text) if end < 0 else end + 2
            result.append (" ")
        elif text[i] in "\"'":
            quote, j = text[i], i + 1

            while j < len (text) and text[j] != quote:
                j += 2 if text[j] == "\\" else 1

            result.append (text[i:j + 1])
            i = j + 1
        else:
            result.append (text[i])
            i += 1

    return "".join (result)


def compact (text):
    return re.sub (r"\s+", "", text)


def library_pragmas (text):
    """Each `#pragma comment (lib, ...)` of the text, as written."""
    return [m.group (0) for m in re.finditer (r"#\s*pragma\s+comment\s*\(\s*lib\s*,[^)]*\)", without_comments (text))]


def preprocess (clang, modules, source_dir, path, extra, stubs):
    """The file preprocessed in cl mode; headers that are not found become empty ones in stubs."""
    command = [clang, "--driver-mode=cl", "--target=x86_64-pc-windows-msvc", "/nologo", "/E", "-X",
               "/DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1", *extra,
               f"/I{stubs}", f"/I{modules}", f"/I{source_dir}", "/Tp", str (path)]

    for _ in range (100):
        run = subprocess.run (command, capture_output=True, text=True)
        missing = MISSING_HEADER.search (run.stderr)

        if run.returncode == 0:
            return run.stdout

        if missing is None:
            raise SystemExit (f"preprocessing {path} failed:\n{run.stderr}")

        stub = stubs / missing.group (1)
        stub.parent.mkdir (parents=True, exist_ok=True)
        stub.touch()

    raise SystemExit (f"preprocessing {path}: too many headers")


def check_pragmas (clang, modules, source_dir, files):
    faults, checked = [], 0

    with tempfile.TemporaryDirectory() as scratch:
        stubs = pathlib.Path (scratch)
        (stubs / "juce_core").mkdir()
        (stubs / "juce_core" / "juce_core.h").write_text ("#include <juce_core/system/juce_TargetPlatform.h>\n")

        for path in files:
            wanted = library_pragmas (path.read_text (errors="replace"))

            if not wanted:
                continue

            for compiler, extra in COMPILERS.items():
                output = compact (preprocess (clang, modules, source_dir, path, extra, stubs))

                for pragma in wanted:
                    checked += 1

                    if compact (pragma) not in output:
                        faults.append (f"{path.relative_to (source_dir)}: '{pragma}' does not reach {compiler}")

    if checked == 0:
        faults.append ("no #pragma comment (lib, ...) found: nothing to check")

    return faults


def closing_paren (text, start):
    """The index just past the parenthesis that closes the one before start."""
    depth, i = 1, start

    while i < len (text) and depth > 0:
        if text[i] in "\"'":
            quote, i = text[i], i + 1

            while i < len (text) and text[i] != quote:
                i += 2 if text[i] == "\\" else 1
        elif text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1

        i += 1

    return i


def conversions_outside_c89 (fmt):
    bad, i = [], 0

    while i < len (fmt):
        if fmt[i] == "%":
            conversion = fmt[i + 1:i + 2]

            if conversion not in C89_CONVERSIONS:
                bad.append ("%" + conversion)

            i += 2
        else:
            i += 1

    return bad


def check_time_formats (source_dir, files):
    faults, checked = [], 0

    for path in files:
        text = without_comments (path.read_text (errors="replace"))

        for call in TIME_FORMAT_CALL.finditer (text):
            arguments = text[call.end():closing_paren (text, call.end())]
            literals = STRING_LITERAL.findall (arguments)
            line = text.count ("\n", 0, call.start()) + 1
            where = f"{path.relative_to (source_dir)}:{line}"
            checked += 1

            if not literals:
                faults.append (f"{where}: the time format is not a string literal, so it cannot be checked")
                continue

            bad = conversions_outside_c89 ("".join (literals))

            if bad:
                faults.append (f"{where}: conversions outside C89 in the time format: {' '.join (bad)}")

    if checked == 0:
        faults.append ("no strftime, wcsftime or put_time call found: nothing to check")

    return faults


def main():
    if len (sys.argv) < 5:
        print (__doc__, file=sys.stderr)
        return 2

    clang, modules = sys.argv[1], pathlib.Path (sys.argv[2]).resolve()
    source_dir = pathlib.Path (sys.argv[3]).resolve()
    files = sorted (p for folder in sys.argv[4:] for pattern in ("*.cpp", "*.h")
                    for p in (source_dir / folder).rglob (pattern))

    faults = check_pragmas (clang, modules, source_dir, [p for p in files if p.suffix == ".cpp"])
    faults += check_time_formats (source_dir, files)

    for fault in faults:
        print (fault)

    if not faults:
        print (f"library pragmas and time formats of {len (files)} files: fine")

    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit (main())
