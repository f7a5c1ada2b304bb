#!/usr/bin/env python3
"""The player's processor time and memory in a window, against the least a
window player can do (minimal_sdl), in one run on a virtual display.

For each window size (640x480, 960x720 and fullscreen on a 1280x1024
screen) both programs run in turn with the same renderer; the player plays
scene 6 (started with its argument "6"). Reported: processor time as a
share of one core over a stretch of the run, and the resident memory at
its end, and the player's figures over the yardstick's.

usage: window_cost.py BUILD_DIR [--seconds S] [--sound] [--renderer NAME]
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_clock import start_xvfb  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime + stime


def rss_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def sample(proc, settle, seconds):
    time.sleep(settle)
    c0, t0 = cpu_seconds(proc.pid), time.monotonic()
    time.sleep(seconds)
    c1, t1 = cpu_seconds(proc.pid), time.monotonic()
    return 100.0 * (c1 - c0) / (t1 - t0), rss_mb(proc.pid)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--sound", action="store_true", help="the player with its sound (disk driver) instead of none")
    ap.add_argument("--renderer", default="", help="SDL_RENDER_DRIVER for both (default: each program's choice)")
    a = ap.parse_args()
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            sys.exit("window_cost: %s is missing (scripts/install-deps test installs it)" % tool)
    build = os.path.abspath(a.build)
    minimal = os.path.join(build, "bench", "desktop", "minimal_sdl")
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    env.pop("WAYLAND_DISPLAY", None)
    if a.renderer:
        env["SDL_RENDER_DRIVER"] = a.renderer
        if a.renderer == "software":
            # Straight into the window's framebuffer, as the player's own
            # choice does, not through a GL texture.
            env["SDL_FRAMEBUFFER_ACCELERATION"] = "0"
    player_env = dict(env)
    if a.sound:
        player_env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE="/dev/null")
    else:
        player_env.update(SDL_AUDIODRIVER="dummy")
    try:
        for name, size, scale in (("640x480", (640, 480), ["--scale", "2"]), ("960x720", (960, 720), ["--scale", "3"]),
                                  ("fullscreen", (1280, 1024), ["--fullscreen"])):
            full = ["fullscreen"] if name == "fullscreen" else []
            m = subprocess.Popen([minimal, str(size[0]), str(size[1]), str(a.seconds + 4)] + full, env=env,
                                 stderr=subprocess.PIPE, text=True)
            m_cpu, m_rss = sample(m, 2, a.seconds)
            m.wait()
            renderer = m.stderr.read().strip().split()[-1]
            p = subprocess.Popen([os.path.join(build, "goodenough"), "--seed", "1"] + scale + ["6"],
                                 cwd=os.path.join(build, "data"), env=player_env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
            subprocess.run(["xdotool", "search", "--sync", "--name", "^goodenough$", "sleep", "1", "windowfocus",
                            "--sync", "key", "Return"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            p_cpu, p_rss = sample(p, 2, a.seconds)
            p.terminate()
            p.wait()
            print("%-10s renderer %-9s minimal %5.1f %% %6.1f MB   player %5.1f %% %6.1f MB   ratio %.2f cpu %.2f memory"
                  % (name, renderer, m_cpu, m_rss, p_cpu, p_rss, p_cpu / max(m_cpu, 0.01), p_rss / max(m_rss, 0.01)),
                  flush=True)
    finally:
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    main()
