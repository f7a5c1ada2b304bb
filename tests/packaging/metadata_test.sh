#!/usr/bin/env bash
# The files that describe the program to a desktop and a software centre
# pass their own validators without a single remark, and the Debian
# changelog is the one CHANGELOG.md makes.
# Usage: metadata_test.sh SOURCE_DIR METAINFO
set -euo pipefail
source_dir="$1"
metainfo="$2"
status=0
# desktop-file-validate exits 0 on hints; a hint is still a remark.
if ! out=$(desktop-file-validate "$source_dir/packaging/goodenough.desktop" 2>&1) || [ -n "$out" ]; then
    echo "desktop-file-validate: $out"
    status=1
fi
if ! appstreamcli validate --no-net --strict "$metainfo"; then status=1; fi
if ! "$source_dir/scripts/changelog" --check; then status=1; fi
exit $status
