#!/usr/bin/env bash
# Runs the host tests' round trip of the longest save-time values with the host program at a path
# of almost 4096 bytes (Linux reports a program's path up to 4095 bytes), its folder names made of
# '"', which the XML writer writes as "&quot;": the part of the path that the plug-in saves is cut.
# The program is hard-linked there (copied where a link cannot be made).
#
# Usage: run_from_long_path.sh PROGRAM FOLDER
set -euo pipefail

program="$1"
folder="$2"

name="$(printf '"%.0s' $(seq 240))"
directory="$folder"

while (( ${#directory} + 241 + 6 < 4000 )); do
    directory="$directory/$name"
done

mkdir -p "$directory"
ln -f "$program" "$directory/host" 2>/dev/null || cp -f "$program" "$directory/host"

TARNWICK_LONG_HOST_PATH=1 "$directory/host" --gtest_brief=1 --gtest_filter='HostState.LongestSaveTimeValuesKeepTheSaveLoadable'
