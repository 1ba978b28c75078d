#!/usr/bin/env bash
# Applies the project's own patches (cmake/patches/*.patch, in name order) to a framework tree:
#   bash scripts/apply-patches.sh <framework tree>
# Idempotent: a patch that is already in place is left alone. A patch that neither applies cleanly
# nor is in place fails the script, naming the patch, and the tree is left untouched by it.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tree="${1:?usage: apply-patches.sh <framework tree>}"

command -v patch >/dev/null || { echo "apply-patches.sh: the 'patch' program is missing" >&2; exit 1; }
test -d "$tree/modules" || { echo "apply-patches.sh: $tree is not a framework tree" >&2; exit 1; }

shopt -s nullglob

for p in "$here"/cmake/patches/*.patch; do
    name="$(basename "$p")"

    if patch -d "$tree" -p1 -R -s -f --dry-run < "$p" >/dev/null 2>&1; then
        continue
    fi

    if ! patch -d "$tree" -p1 -N -s -f --dry-run < "$p" >/dev/null 2>&1; then
        echo "apply-patches.sh: $name does not apply to $tree; the framework changed, so the patch must be updated:" >&2
        patch -d "$tree" -p1 -N -f --dry-run < "$p" >&2 || true
        exit 1
    fi

    patch -d "$tree" -p1 -N -s -f --no-backup-if-mismatch < "$p"
    echo "apply-patches.sh: applied $name"
done
