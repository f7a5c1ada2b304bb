#!/usr/bin/env bash
# Renders one music file to WAV with each OPL core through the show's play
# path (music_render) and through Debian's adplay disk writer, best of three
# runs each, and prints seconds of processor time per second of sound.
# Usage: bench/music/compare_adplay.sh BUILD_DIR [FILE]
set -euo pipefail
build=${1:?build directory}
song=${2:-$(dirname "$0")/../../tests/data/music/dro_v2.dro}
render=$build/bench/music/music_render
command -v adplay >/dev/null || { echo "adplay is not installed (apt-get install adplay)"; exit 1; }
command -v soxi >/dev/null || { echo "sox is not installed (apt-get install sox)"; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

best_of_three() {  # prints the smallest user+system time of three runs of "$@"
    local best=
    for _ in 1 2 3; do
        local t
        /usr/bin/time -o "$out/time" -f '%U %S' "$@" >/dev/null 2>&1
        t=$(awk '{print $1 + $2}' "$out/time")
        if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN{exit !(a < b)}'; then best=$t; fi
    done
    echo "$best"
}

printf '%-6s %-7s %8s %9s %12s\n' core player cpu_s sound_s ms_per_sound_s
for core in nuked woody satoh ken; do
    # adplay's nuked core writes stereo only; ours renders the same stereo
    # core and keeps one channel.
    channels=--mono
    [ "$core" = nuked ] && channels=--stereo
    t=$(best_of_three "$render" "$song" "$out/ours.wav" "$core")
    d=$(soxi -D "$out/ours.wav")
    printf '%-6s %-7s %8.2f %9.1f %12.2f\n' "$core" ours "$t" "$d" "$(awk -v t="$t" -v d="$d" 'BEGIN{print 1000*t/d}')"
    t=$(best_of_three adplay -q -O disk -d "$out/adplay.wav" -e "$core" -o "$channels" --16bit -f 49716 "$song")
    d=$(soxi -D "$out/adplay.wav")
    printf '%-6s %-7s %8.2f %9.1f %12.2f\n' "$core" adplay "$t" "$d" "$(awk -v t="$t" -v d="$d" 'BEGIN{print 1000*t/d}')"
done
