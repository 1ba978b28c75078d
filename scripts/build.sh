#!/usr/bin/env bash
# Sets up the machine (when needed) and builds the plug-in, the tests and the benchmarks. The
# bundle is copied into ~/.vst3, the standard per-user VST3 folder on Linux.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${TARNWICK_BUILD_DIR:-$here/build}"

bash "$here/scripts/setup.sh"

cmake -S "$here" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release ${TARNWICK_CMAKE_ARGS:-}
cmake --build "$build_dir" -j "$(nproc)"
