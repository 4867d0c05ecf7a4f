#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix and checks that a desktop finds the
# program there: the binary, a valid menu entry whose Exec and Icon point at installed
# files, the icon at the theme's sizes and the copyright file; and, where the build has
# the OLA output, its module in the package's private lib folder, where the program
# looks for it, and its package's copyright file.
#
#   installed_files.sh BUILD_DIR
set -uo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }

build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
timeout 60 cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"

[ -x "$prefix/bin/lumiroute" ] || fail "bin/lumiroute is missing or not executable"
entry=$prefix/share/applications/lumiroute.desktop
[ -f "$entry" ] || fail "share/applications/lumiroute.desktop is missing"
if command -v desktop-file-validate >/dev/null; then
    out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
    [ -z "$out" ] || fail "desktop-file-validate has remarks: $out"
else
    echo "note: desktop-file-validate not installed; the entry is checked by hand only"
fi
value() { sed -n "s/^$1=//p" "$entry"; }
[ "$(value Type)" = Application ] || fail "Type is not Application"
[ -n "$(value 'Name\[de\]')$(value Name)" ] || fail "no Name"
[ -n "$(value Comment)" ] || fail "no Comment"
value Categories | grep -q '^AudioVideo;' || fail "Categories do not start with AudioVideo"
[ -x "$prefix/bin/$(value Exec | cut -d' ' -f1)" ] || fail "Exec=$(value Exec) is not the installed binary"

icon=$(value Icon)
for side in 16 32 48 256; do
    png=$prefix/share/icons/hicolor/${side}x${side}/apps/$icon.png
    [ -f "$png" ] || fail "icon ${side}x${side} is missing: $png"
    # A PNG signature, then the IHDR width and height.
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "$png is no PNG"
    size=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}')
    [ "$size" = "${side}x${side}" ] || fail "$png is $size, wanted ${side}x${side}"
done
# Debian's machine-readable copyright file, in each package's doc folder.
copyright() {
    local file=$prefix/share/doc/$1/copyright
    [ -f "$file" ] || fail "the copyright file is missing: $file"
    head -n1 "$file" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fail "$file does not start with the copyright format's line"
    grep -qx 'License: GPL-3+' "$file" || fail "$file names no GPL-3+ licence"
    grep -qF '/usr/share/common-licenses/GPL-3' "$file" || fail "$file does not point at the licence's full text"
}
copyright lumiroute
if [ -f "$build/lumiroute-ola.so" ]; then
    libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
    module=$prefix/${libdir:-lib}/lumiroute/lumiroute-ola.so
    [ -f "$module" ] || fail "the OLA module is missing: $module"
    nm -D --defined-only "$module" | grep -q ' T lumiroute_ola_output_' || fail "$module exports no entry point"
    copyright lumiroute-ola
    echo "ok: OLA module at $module"
fi
# The audio input's module, where this build has one.
if [ -f "$build/lumiroute-audio.so" ]; then
    libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
    module=$prefix/${libdir:-lib}/lumiroute/lumiroute-audio.so
    [ -f "$module" ] || fail "the audio module is missing: $module"
    nm -D --defined-only "$module" | grep -q ' T lumiroute_audio_input_' || fail "$module exports no entry point"
    copyright lumiroute-audio
    echo "ok: audio module at $module"
fi
echo "ok: installed binary, menu entry, icon and copyright under $prefix"
