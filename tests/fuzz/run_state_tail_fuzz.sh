#!/usr/bin/env bash
# A short bounded fuzzing run of whole component states through the framework's VST3 client that
# must find nothing: the crafted-tail table's cases (written by the table program) and the
# committed state fixtures start it.
set -euo pipefail

fuzzer="$1"
table="$2"
fixtures="$3"
work="$4"
dictionary="$5"
seeds="$work-seeds"

rm -rf "$seeds"
"$table" --write-seeds "$seeds"

exec bash "$(dirname "${BASH_SOURCE[0]}")/run_state_fuzz.sh" "$fuzzer" "$seeds" "$fixtures" "$work" "$dictionary"
