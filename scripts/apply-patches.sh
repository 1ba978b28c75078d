#!/usr/bin/env bash
# Applies the project's own patches (cmake/patches/*.patch, in name order) to a framework tree:
#   bash scripts/apply-patches.sh <framework tree>
# Idempotent: a patch that is already in place is left alone. A tree that carries an earlier version
# of a patch (one patched by an earlier checkout of this repository) has that version taken out
# first: the earlier versions are looked up in the repository's history, and the one that comes out
# cleanly is reversed before the current one is applied. A patch that neither applies cleanly nor is
# in place (after taking out an earlier version) fails the script, naming the patch, and the tree is
# left untouched by it. Patches are matched exactly (no fuzz), so that one version is never taken
# for another.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tree="${1:?usage: apply-patches.sh <framework tree>}"

command -v patch >/dev/null || { echo "apply-patches.sh: the 'patch' program is missing" >&2; exit 1; }
test -d "$tree/modules" || { echo "apply-patches.sh: $tree is not a framework tree" >&2; exit 1; }

shopt -s nullglob

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# patch_quietly <dir> <patch file> <options...>: runs patch exactly (no fuzz), silently.
patch_quietly()
{
    local dir="$1" file="$2"
    shift 2
    patch -d "$dir" -p1 -F0 -s -f "$@" < "$file" >/dev/null 2>&1
}

# The files a patch changes, relative to the tree.
patched_files()
{
    sed -n 's|^+++ b/\([^[:space:]]*\).*|\1|p' "$1"
}

# earlier_version <patch file> <output file>: writes the earlier version of the patch that the tree
# carries, if the repository's history holds one; fails when there is none.
earlier_version()
{
    local p="$1" out="$2" rel commit

    command -v git >/dev/null || return 1
    git -C "$here" rev-parse --is-inside-work-tree >/dev/null 2>&1 || return 1
    rel="${p#"$here"/}"

    # A copy of the files the patch changes, to try each version on without touching the tree.
    rm -rf "$scratch/tree"
    while read -r f; do
        test -f "$tree/$f" || return 1
        mkdir -p "$scratch/tree/$(dirname "$f")"
        cp "$tree/$f" "$scratch/tree/$f"
    done < <(patched_files "$p")

    for commit in $(git -C "$here" log --format=%H -- "$rel"); do
        git -C "$here" show "$commit:$rel" > "$out" 2>/dev/null || continue
        cmp -s "$out" "$p" && continue

        # The earlier version comes out exactly, and the current one then applies.
        if patch_quietly "$scratch/tree" "$out" -R --dry-run \
           && patch_quietly "$scratch/tree" "$out" -R --no-backup-if-mismatch \
           && patch_quietly "$scratch/tree" "$p" -N --dry-run; then
            echo "${commit:0:12}"
            return 0
        fi

        # Start the next version from the tree's files again.
        while read -r f; do cp "$tree/$f" "$scratch/tree/$f"; done < <(patched_files "$p")
    done

    return 1
}

for p in "$here"/cmake/patches/*.patch; do
    name="$(basename "$p")"

    if patch_quietly "$tree" "$p" -R --dry-run; then
        continue
    fi

    if ! patch_quietly "$tree" "$p" -N --dry-run; then
        if commit="$(earlier_version "$p" "$scratch/earlier.patch")"; then
            patch -d "$tree" -p1 -F0 -R -s -f --no-backup-if-mismatch < "$scratch/earlier.patch"
            echo "apply-patches.sh: took out the earlier version of $name (from commit $commit)"
        else
            echo "apply-patches.sh: $name does not apply to $tree: the framework changed, so the patch must be updated, or the files it changes carry other changes:" >&2
            patch -d "$tree" -p1 -F0 -N -f --dry-run < "$p" >&2 || true
            exit 1
        fi
    fi

    patch -d "$tree" -p1 -F0 -N -s -f --no-backup-if-mismatch < "$p"
    echo "apply-patches.sh: applied $name"
done
