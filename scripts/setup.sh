#!/usr/bin/env bash
# Prepares a Debian bookworm machine for building and testing: system packages, the JUCE 8.0.6
# source tree (Debian trixie's source package, with Debian's patches) and Steinberg's VST3
# validator, both unpacked into the git-ignored cache folder. Idempotent: quick when done.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="$here/.cache"
mkdir -p "$cache"

sudo_cmd=""
if [ "$(id -u)" != "0" ]; then sudo_cmd="sudo"; fi

packages=(
    build-essential cmake pkg-config git dpkg-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxext-dev libxcursor-dev libxcomposite-dev
    libgl-dev libglu1-mesa-dev mesa-common-dev
    zlib1g-dev libpng-dev libjpeg-dev libflac-dev libvorbis-dev libogg-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    xvfb xauth x11-utils libxtst-dev x11-apps
    fonts-dejavu-core fonts-liberation
    locales
    binutils-mingw-w64-x86-64
    python3
)

# Windows compile check: the MinGW-w64 cross compiler and LLVM's resource compiler (llvm-windres).
packages+=(g++-mingw-w64-x86-64-posix llvm-14)

src_list=/etc/apt/sources.list.d/trixie-src.sources
need_update=0
if [ ! -f "$src_list" ]; then
    # Source entries only: trixie's binary packages are never installed on this bookworm system.
    $sudo_cmd tee "$src_list" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    need_update=1
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ] || [ $need_update = 1 ]; then
    $sudo_cmd apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The comma-decimal locale in which the saved-state tests also run (tests/common/ProcessLocale.h).
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    $sudo_cmd sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)$/\1/' /etc/locale.gen
    grep -qx 'de_DE\.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo_cmd tee -a /etc/locale.gen >/dev/null
    $sudo_cmd locale-gen
fi
locale -a | grep -qix 'de_DE\.utf-\?8'

# JUCE 8.0.6 with Debian's patches.
juce_dir="$cache/juce-8.0.6+ds"
if [ ! -f "$juce_dir/CMakeLists.txt" ]; then
    (cd "$cache" && apt-get source -qq juce=8.0.6+ds-2)
fi
test -f "$juce_dir/CMakeLists.txt"

# The project's own patches to the framework (cmake/patches): applied once, checked on every run;
# an earlier version of a patch in the tree is taken out first (see scripts/apply-patches.sh). A
# tree that they cannot be applied to otherwise (its patched files carry changes that this
# checkout's history does not know, as after a shallow clone) is unpacked again from the source
# package, whose downloaded files apt reuses, and patched from scratch.
if ! bash "$here/scripts/apply-patches.sh" "$juce_dir"; then
    echo "setup.sh: unpacking the framework again from its source package" >&2
    rm -rf "$juce_dir"
    (cd "$cache" && apt-get source -qq juce=8.0.6+ds-2)
    bash "$here/scripts/apply-patches.sh" "$juce_dir"
fi

# Steinberg's VST3 validator from Debian's vst3sdk original tarballs. The registry lacks that
# version's .dsc and Debian tarball, so apt exits non-zero; the original tarballs are what count.
vst_dir="$cache/vst3sdk"
if [ ! -f "$vst_dir/.unpacked" ]; then
    (cd "$cache" && apt-get source --download-only -qq vst3sdk=3.7.10.14+~4.13.3-4 || true)
    main_tar=$(ls "$cache"/vst3sdk_3.7.10.14+~4.13.3.orig.tar.* 2>/dev/null | head -n 1)
    for part in base cmake pluginterfaces public-sdk; do
        ls "$cache"/vst3sdk_3.7.10.14+~4.13.3.orig-$part.tar.* >/dev/null
    done
    test -n "$main_tar"
    rm -rf "$vst_dir"
    mkdir -p "$vst_dir"
    tar -xf "$main_tar" -C "$vst_dir" --strip-components=1
    for part in base cmake pluginterfaces; do
        mkdir -p "$vst_dir/$part"
        tar -xf "$(ls "$cache"/vst3sdk_3.7.10.14+~4.13.3.orig-$part.tar.*)" -C "$vst_dir/$part" --strip-components=1
    done
    mkdir -p "$vst_dir/public.sdk"
    tar -xf "$(ls "$cache"/vst3sdk_3.7.10.14+~4.13.3.orig-public-sdk.tar.*)" -C "$vst_dir/public.sdk" --strip-components=1
    touch "$vst_dir/.unpacked"
fi

# ---- Windows compile check ----
# A scratch copy of the framework that compiles with MinGW, for the Windows compile check in
# tests/windows (see scripts/windows_check_framework.py). Never used for the Linux build.
python3 "$here/scripts/windows_check_framework.py" "$juce_dir" "$cache/juce-8.0.6+ds-windows-check"
