#!/usr/bin/env bash
# The Windows package as a user unpacks and runs it, under wine: the zip's
# goodenough.exe finds its data beside itself, plays both golden shows with
# frame logs byte-equal to tests/golden/ (LF line ends), makes the same
# nuked-core WAV as the Linux build, refuses --video in words, and plays in
# a window on a virtual X display with the sound the headless run makes.
# Then the system layer's own tests (os_windows_tests.exe).
#
# Usage: tests/windows/wine_test.sh ZIP LINUX_BINARY OS_TESTS_EXE
# Wine runs in a private prefix in the cache; its server is stopped at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
zip="$1" linux_binary="$2" os_tests="$(realpath "$3")"
work="$(mktemp -d "${TMPDIR:-/tmp}/goodenough-wine.XXXXXX")"
export WINEPREFIX="${GOODENOUGH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/goodenough}/wine-prefix"
export WINEDEBUG=-all
# No Mono or Gecko installers asked for when the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
[ -x "$wine" ] || wine=wine
finish() {
    WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT
failures=0
pass() { echo "  ok   $1"; }
fail() { echo "  FAIL $1" >&2; failures=$((failures + 1)); }

mkdir -p "$WINEPREFIX"
"$wine" wineboot -i >/dev/null 2>&1 || true
unzip -q "$zip" -d "$work"
package=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'goodenough-*')
exe="$package/goodenough.exe"
# The runs start in an empty directory, as a double-click starts in the
# program's own folder without music.dat: the data must be found beside it.
runs="$work/runs"
mkdir -p "$runs"
run() { (cd "$runs" && "$wine" "$exe" "$@"); }

echo "windows: golden shows under wine"
if run --headless --seed 1 --frame-log imf.log >"$work/imf.out" 2>&1 && cmp -s "$runs/imf.log" "$root/tests/golden/imf.log"
then pass "imf frame log"; else fail "imf frame log (see $(tail -n 2 "$work/imf.out"))"; fi
mkdir -p "$work/dro-data"
cp "$package"/data/* "$work/dro-data/"
cp "$(dirname "$linux_binary")/data/music.dro" "$work/dro-data/music.dat"
if run --headless --seed 1 --data "$work/dro-data" --frame-log dro.log >"$work/dro.out" 2>&1 &&
    cmp -s "$runs/dro.log" "$root/tests/golden/dro.log"
then pass "dro frame log"; else fail "dro frame log"; fi

echo "windows: the sound"
"$linux_binary" --headless --seed 1 --frames 2000 --data "$(dirname "$linux_binary")/data" --wav "$work/linux.wav" \
    >/dev/null 2>&1 || fail "the Linux build's WAV"
if run --headless --seed 1 --frames 2000 --wav windows.wav >/dev/null 2>&1 && cmp -s "$runs/windows.wav" "$work/linux.wav"
then pass "nuked WAV of 2000 frames equal to the Linux one"; else fail "nuked WAV of 2000 frames"; fi

echo "windows: what this build has not"
code=0
out=$(run --headless --frames 5 --video show.mkv 2>&1) || code=$?
if [ "$code" = 1 ] && grep -q "no video capture" <<<"$out" && [ ! -e "$runs/show.mkv" ]
then pass "--video refused in words"; else fail "--video: exit $code, $out"; fi

echo "windows: a window on a virtual display"
frames=150
# Wine's desktop process keeps the display it started with: the headless
# runs' one has none.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
# The sound device is SDL's disk writer. SDL 2.26 on Windows returns every
# getenv() in one buffer, and the writer reads its delay after its file
# name: the file is named as the delay is set ("0", the paced player's).
(cd "$runs" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=0 SDL_DISKAUDIODELAY=0 xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    sh -c "(for try in 1 2 3; do timeout 20 xdotool search --sync --name '^goodenough\$' sleep 1 windowfocus \
               --sync key Return >/dev/null 2>&1 && break; done &)
           exec timeout 120 \"$wine\" \"$exe\" --seed 1 --frames $frames --frame-log window.log" \
    >"$work/window.out" 2>&1) ||
    fail "windowed run ended with an error: $(tail -n 3 "$work/window.out")"
wineserver -w 2>/dev/null || true
run --headless --seed 1 --frames "$frames" --wav headless.wav --frame-log headless.log >/dev/null 2>&1
if python3 "$root/tests/windows/same_sound.py" "$runs/window.log" "$runs/headless.log" "$runs/0" \
    "$runs/headless.wav" 560 $frames
then pass "windowed run: $frames frames, the device's sound is the headless sound"
else fail "windowed run (console: $(tail -n 3 "$work/window.out" | tr '\n' ' '))"; fi

echo "windows: the console"
# A terminal makes wine give the program a console, where ^C is Ctrl+C. It
# is typed a tenth of a second after the prompt (the whole headless show
# takes about a second here): the show ends as on Escape, through its
# shutdown, with a frame log that is the golden one's beginning (none of it
# when the key came before the first frame, as Escape there would).
rm -f "$runs/ctrl-c.log" "$runs/ctrl-c.wav" "$work/ctrl-c.out"
code=0
(cd "$runs" && python3 "$root/tests/windows/console_ctrl_c.py" "$work/ctrl-c.out" 0.1 \
    "$wine" "$exe" --headless --seed 1 --frame-log ctrl-c.log --wav ctrl-c.wav) >/dev/null 2>&1 || code=$?
# Wine's console draws its text with cursor moves between the letters: what
# it said, without them and without blanks.
console_text() { sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$1" 2>/dev/null | tr -d ' \r'; }
lines=$(wc -l <"$runs/ctrl-c.log" 2>/dev/null || echo 0)
if [ "$code" = 0 ] && [ -f "$runs/ctrl-c.log" ] && [ "$lines" -lt "$(wc -l <"$root/tests/golden/imf.log")" ] &&
    cmp -s "$runs/ctrl-c.log" <(head -n "$lines" "$root/tests/golden/imf.log") &&
    console_text "$work/ctrl-c.out" | grep -q "Remember:youaregoodenough." &&
    [ "$(head -c 4 "$runs/ctrl-c.wav")" = RIFF ] && [ -z "$(find "$runs" -name '*.part-*')" ]
then pass "Ctrl+C ends the show as Escape does (after $lines frames, the farewell said)"
else fail "Ctrl+C: exit $code, $lines frames logged"; fi

echo "windows: the system layer's tests"
# In a console too, for the test of its Ctrl+C.
if (cd "$work" && script -qec "\"$wine\" \"$os_tests\" --gtest_output=xml:os.xml" /dev/null >"$work/os.out" 2>&1)
then pass "os_windows_tests: $(grep -o 'tests="[0-9]*" failures="0"' "$work/os.xml" | head -n 1)"
else
    (cd "$work" && "$wine" "$os_tests" >&2) || true
    fail "os_windows_tests"
fi

[ "$failures" = 0 ] || { echo "windows: $failures failed" >&2; exit 1; }
echo "windows: all passed"
