#!/usr/bin/env bash
# Every test's name says its case in the characters a name is made of: no
# print of a parameter appended to it (CMake does that unless told
# NO_PRETTY_VALUES, and for a parameter gtest cannot print it appends the
# parameter's raw bytes, padding included).
# Usage: test_names.sh BUILD_DIR
set -euo pipefail
names=$(ctest --test-dir "$1" -N | sed -n 's/^ *Test *#[0-9]*: //p')
if [ -z "$names" ]; then
    echo "no tests listed in $1"
    exit 1
fi
bad=$(printf '%s\n' "$names" | grep -E '[^A-Za-z0-9_./+-]' || true)
if [ -n "$bad" ]; then
    echo "test names with more than a name in them:"
    printf '%s\n' "$bad" | head -n 20
    exit 1
fi
