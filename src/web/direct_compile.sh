#!/bin/sh
# The web build's compiler launcher: runs the clang that emcc would run, with
# the arguments emcc would give it, without emcc's Python driver (most of
# what a small file takes to compile). CMake puts it before each compile
# command of the web build:
#
#   direct_compile.sh c|c++ CLANG EMCC_FLAG... -- EMCC ARG...
#
# CLANG and the EMCC_FLAGs are what emcc itself ran for an empty file when
# the build was configured (direct_compile.cmake); EMCC ARG... is CMake's
# compile command. emcc, compiling one source file, runs CLANG, its own flags,
# the command's arguments without the source and the output, the source, then
# "-o" and the output. Only the arguments listed below are known to be passed
# so, unchanged and without changing emcc's own flags; any other one (a
# feature flag such as -msse2, which emcc turns into definitions,
# -fexceptions, which changes its flags, -Os, -g, -s settings, a link), and
# any EMCC_ or EM_ variable in the environment (emcc reads its extra
# arguments, its configuration and its verbosity from them), leave the
# command to emcc itself.
lang=$1
case "$(export -p)" in *"export EMCC_"* | *"export EM_"*) direct=0 ;; *) direct=1 ;; esac
source_count=0 output="" have_c=0 value=0 separator=0
for arg in "$@"; do
    if [ "$separator" -lt 2 ]; then
        # Up to and including emcc's own path.
        if [ "$separator" = 1 ]; then separator=2; fi
        if [ "$arg" = -- ]; then separator=1; fi
        continue
    fi
    [ "$direct" = 1 ] || break
    if [ "$value" = 1 ]; then
        value=0
        continue
    fi
    if [ "$value" = o ]; then
        value=0
        output=$arg
        continue
    fi
    case "$arg" in
        -o) value=o ;;
        -MT | -MF | -isystem | -Xclang) value=1 ;;
        -c) have_c=1 ;;
        -MD | -w | -Wall | -Wextra | -Winvalid-pch | -O0 | -O1 | -O2 | -O3 | -std=* | -D?* | -I?*) ;;
        -msimd128 | -mbulk-memory | -mnontrapping-fptoint | -msign-ext) ;;
        -ffp-contract=* | -fno-math-errno | -fno-builtin) ;;
        -*) direct=0 ;;
        *)
            case "$lang:$arg" in
                c:*.c | c++:*.cpp | c++:*.cc | c++:*.cxx) source=$arg source_count=$((source_count + 1)) ;;
                *) direct=0 ;;
            esac
            ;;
    esac
done
if [ "$direct" = 1 ] && [ "$value" = 0 ] && [ "$have_c" = 1 ] && [ "$source_count" = 1 ] && [ -n "$output" ]; then
    clang=$2
    shift 2
    # Rotates the arguments into clang's: emcc's flags in their order, the
    # command's without the source and the output, then those two.
    count=$#
    separator=0
    while [ "$count" -gt 0 ]; do
        arg=$1
        shift
        count=$((count - 1))
        case "$separator:$arg" in
            0:--) separator=1 ;;
            0:*) set -- "$@" "$arg" ;;
            1:*) separator=2 ;;
            2:-o)
                shift
                count=$((count - 1))
                ;;
            2:-MT | 2:-MF | 2:-isystem | 2:-Xclang)
                set -- "$@" "$arg" "$1"
                shift
                count=$((count - 1))
                ;;
            *) [ "$arg" = "$source" ] || set -- "$@" "$arg" ;;
        esac
    done
    exec "$clang" "$@" "$source" -o "$output"
fi
while [ "$1" != -- ]; do shift; done
shift
exec "$@"
