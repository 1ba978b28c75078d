#!/usr/bin/env bash
# A short bounded fuzzing run that must find nothing: the seeds and the committed state fixtures
# start it, new inputs go into a fresh working corpus. An input that takes longer than the
# per-input timeout (5 s unless a sixth argument says otherwise) counts as a hang and fails.
set -euo pipefail

fuzzer="$1"
seeds="$2"
fixtures="$3"
work="$4"
dictionary="$5"
timeout="${6:-5}"
seconds="${TARNWICK_FUZZ_SECONDS:-30}"

rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"

ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}" \
"$fuzzer" "$work/corpus" "$seeds" "$fixtures" \
    -dict="$dictionary" \
    -max_total_time="$seconds" \
    -max_len=65536 \
    -timeout="$timeout" \
    -rss_limit_mb=4096 \
    -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/"
