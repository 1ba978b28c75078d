#!/usr/bin/env bash
# Runs every test: sets up and builds first where that is missing or out of date, then runs the
# unit tests, the integration host's tests and the conformance checks through CTest.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${TARNWICK_BUILD_DIR:-$here/build}"

bash "$here/scripts/build.sh"

cd "$build_dir"
ctest --output-on-failure -j 2 "$@"
