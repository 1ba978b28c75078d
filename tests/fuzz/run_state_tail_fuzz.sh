#!/usr/bin/env bash
# A short bounded fuzzing run of whole component states through the framework's VST3 client that
# must find nothing. The crafted-tail table's cases (written by the table program) and the
# committed state fixtures start it; new inputs go into a fresh working corpus.
set -euo pipefail

fuzzer="$1"
table="$2"
fixtures="$3"
work="$4"
dictionary="$5"
seconds="${TARNWICK_FUZZ_SECONDS:-30}"

rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"

"$table" --write-seeds "$work/seeds"

ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}" \
"$fuzzer" "$work/corpus" "$work/seeds" "$fixtures" \
    -dict="$dictionary" \
    -max_total_time="$seconds" \
    -max_len=65536 \
    -timeout=20 \
    -rss_limit_mb=4096 \
    -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/"
