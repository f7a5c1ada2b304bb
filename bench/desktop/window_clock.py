#!/usr/bin/env python3
"""The window's clock as a viewer sees it, measured on a virtual display.

Plays the show in a window on Xvfb (SDL's disk audio driver, or no sound
device at all), types the start key with xdotool, and reports from the
run's frame log:
  - the share of frames whose ticks advance by the ideal rate / 70.086
    plus or minus one (and the same counting a frame shown a refresh late
    by the refreshes it took),
  - how far each scene starts from where the headless run starts it, in
    frames,
  - the show's length by the wall clock, from the start key to the
    farewell line.

usage: window_clock.py BUILD_DIR [--buffers 256,512,...] [--music imf|dro]
                       [--frames N | --whole] [--first SCENE] [--no-sound]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

REFRESH_S = 1796 / 125875


def start_xvfb():
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        c = os.read(r, 1)
        if not c:
            break
        number += c
    os.close(r)
    return proc, ":" + number.decode().strip()


def data_dir(build, music):
    d = tempfile.mkdtemp(prefix="goodenough_clock_")
    src = os.path.join(build, "data")
    for f in os.listdir(src):
        if f != "music.dat":
            os.symlink(os.path.join(src, f), os.path.join(d, f))
    os.symlink(os.path.join(src, "music.dat" if music == "imf" else "music.dro"), os.path.join(d, "music.dat"))
    return d


def read_log(path):
    lines = []
    with open(path) as f:
        for line in f:
            p = line.split()
            lines.append((int(p[1]), int(p[2])))
    return lines


def scene_starts(lines):
    starts, last = [], None
    for ticks, scene in lines:
        if scene != last:
            starts.append((scene, ticks))
            last = scene
    return starts


def window_run(build, d, display, args, sound):
    env = dict(os.environ, DISPLAY=display)
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("SDL_VIDEODRIVER", None)
    if sound:
        env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE="/dev/null")
    else:
        env.update(SDL_AUDIODRIVER="dummy")  # counts as no device: the timer clock
    log = os.path.join(d, "window.log")
    proc = subprocess.Popen([os.path.join(build, "goodenough"), "--seed", "1", "--frame-log", log] + args, cwd=d,
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    subprocess.run(["xdotool", "search", "--sync", "--name", "^goodenough$", "sleep", "1", "windowfocus", "--sync",
                    "key", "Return"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    t0 = time.monotonic()
    t1 = None
    for line in proc.stdout:
        if "Remember" in line:
            t1 = time.monotonic()
            subprocess.run(["xdotool", "key", "space"], env=env, stderr=subprocess.DEVNULL)  # close the farewell
    proc.wait()
    return read_log(log), (t1 - t0 if t1 else None)


def headless_run(build, d, args):
    log = os.path.join(d, "headless.log")
    subprocess.run([os.path.join(build, "goodenough"), "--headless", "--seed", "1", "--frame-log", log] + args,
                   cwd=d, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return read_log(log)


def report(name, rate, lines, headless, seconds):
    ideal = rate * REFRESH_S
    steps = [b[0] - a[0] for a, b in zip(lines, lines[1:])]
    strict = sum(1 for s in steps if abs(s - ideal) <= 1)
    late_ok = sum(1 for s in steps if abs(s - max(1, round(s / ideal)) * ideal) <= 1)
    offsets = []
    h = dict((s, t) for s, t in scene_starts(headless))
    for scene, ticks in scene_starts(lines)[1:]:
        if scene in h:
            offsets.append((scene, (ticks - h[scene]) / ideal))
    worst = max((abs(o) for _, o in offsets), default=0.0)
    out = "%-22s frames %6d  even %5.1f %%  (counting late frames by refreshes %5.1f %%)" % (
        name, len(steps), 100.0 * strict / max(1, len(steps)), 100.0 * late_ok / max(1, len(steps)))
    out += "  scene starts off by at most %.2f frames" % worst
    if offsets:
        out += " (" + ", ".join("%d: %+.2f" % o for o in offsets) + ")"
    if seconds is not None:
        out += "  show %.2f s" % seconds
    print(out, flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--buffers", default="256,512,1024,2048,4096")
    ap.add_argument("--music", default="imf", choices=["imf", "dro"])
    ap.add_argument("--frames", type=int, default=1400)
    ap.add_argument("--whole", action="store_true", help="the whole show instead of --frames")
    ap.add_argument("--first", default="")
    ap.add_argument("--no-sound", action="store_true", help="no sound device: the timer clock")
    a = ap.parse_args()
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            sys.exit("window_clock: %s is missing (scripts/install-deps test installs it)" % tool)
    build = os.path.abspath(a.build)
    rate = 560 if a.music == "imf" else 1000
    d = data_dir(build, a.music)
    xvfb, display = start_xvfb()
    try:
        args = ([] if a.whole else ["--frames", str(a.frames)]) + ([a.first] if a.first else [])
        headless = headless_run(build, d, args)
        buffers = [None] if a.no_sound else [int(b) for b in a.buffers.split(",")]
        for b in buffers:
            extra = [] if b is None else ["--audio-buffer", str(b)]
            lines, seconds = window_run(build, d, display, extra + args, not a.no_sound)
            name = "%s %s" % (a.music, "timer clock" if b is None else "buffer %d" % b)
            report(name, rate, lines, headless, seconds)
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(d, ignore_errors=True)


if __name__ == "__main__":
    main()
