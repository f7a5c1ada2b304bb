#!/usr/bin/env bash
# Builds the .deb from this build tree, unpacks it into a scratch root and
# plays headless frames from an empty directory with the unpacked binary.
# Usage: package_test.sh BUILD ARCH [EMULATOR...]
#   ARCH      the package's architecture (native: this machine's)
#   EMULATOR  the command line that runs the target's programs (cross builds)
set -euo pipefail
build="$1"
arch="$2"
run=("${@:3}")
if ! command -v dpkg-shlibdeps >/dev/null; then echo "dpkg-dev missing: skipped"; exit 0; fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$build" && cpack -G DEB -B "$scratch/pkg" >/dev/null)
deb=$(ls "$scratch"/pkg/goodenough_*.deb)
[ "$arch" != native ] || arch=$(dpkg --print-architecture)
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ]
dpkg-deb -f "$deb" Depends | grep -q libSDL2 || dpkg-deb -f "$deb" Depends | grep -q libsdl2
dpkg-deb -x "$deb" "$scratch/root"
bin=$(find "$scratch/root" -path '*/bin/goodenough' -type f)
test -f "$(dirname "$bin")/../share/goodenough/music.dat"
test -f "$(dirname "$bin")/../share/man/man6/goodenough.6.gz"
# The licence travels with the package, in Debian's machine-readable form.
doc="$(dirname "$bin")/../share/doc/goodenough"
head -n 1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/'
grep -q '^License: GPL-2.0+' "$doc/copyright"
zcat "$doc/changelog.gz" | head -n 1 | grep -q "^goodenough ($(dpkg-deb -f "$deb" Version))"
"${run[@]}" "$bin" --version | grep -q 'GPL-2.0-or-later'
# Debian's own checks find no error (warnings are for the packager to weigh).
if command -v lintian >/dev/null; then
    lintian --fail-on error "$deb" > "$scratch/lintian.txt" 2>&1 || { cat "$scratch/lintian.txt"; exit 1; }
else
    echo "lintian missing: the package checks are skipped"
fi
test -f "$(dirname "$bin")/../share/applications/goodenough.desktop"
# The software centre finds the entry where it looks, with the desktop
# entry it launches beside it.
share="$(dirname "$bin")/../share"
ls "$share"/metainfo/*.metainfo.xml >/dev/null
if command -v appstreamcli >/dev/null; then
    appstreamcli validate-tree --no-net "$scratch/root" > "$scratch/appstream.txt" 2>&1 ||
        { cat "$scratch/appstream.txt"; exit 1; }
fi
mkdir "$scratch/empty"
cd "$scratch/empty"
"${run[@]}" "$bin" --headless --frames 100 --seed 1 > "$scratch/out.txt"
grep -q "press any key to start the demo" "$scratch/out.txt"
tail -n 1 "$scratch/out.txt" | grep -q "Remember: you are good enough."
# The video writer is a module loaded at run time: found beside the unpacked binary.
"${run[@]}" "$bin" --headless --frames 20 --seed 1 --video "$scratch/v.nut" > /dev/null
test -s "$scratch/v.nut"
