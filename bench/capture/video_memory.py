#!/usr/bin/env python3
"""Peak resident memory of --video captures, by container and picture size.

Each run is the real binary, headless, writing one video of the show's first
FRAMES frames (the encoders' queues and look-ahead are full well before
that); the peak is the kernel's maximum resident set of that run alone.

usage: video_memory.py BUILD_DIR [--frames N] [--heights 1080,4320]
                       [--kinds mp4,webm,nut]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time


def peak_run(binary, data, path, height, frames):
    args = [binary, "--headless", "--seed", "1", "--frames", str(frames), "--data", data,
            "--video", path, "--video-height", str(height)]
    with open(os.devnull, "wb") as null:
        start = time.monotonic()
        child = subprocess.Popen(args, stdout=null, stderr=subprocess.PIPE)
        err = child.stderr.read().decode(errors="replace")
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.monotonic() - start
    code = os.waitstatus_to_exitcode(status)
    return usage.ru_maxrss / 1024.0, seconds, code, err.strip()


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("build_dir")
    p.add_argument("--frames", type=int, default=150)
    p.add_argument("--heights", default="1080,4320")
    p.add_argument("--kinds", default="mp4,webm,nut")
    a = p.parse_args()
    binary = os.path.join(a.build_dir, "goodenough")
    data = os.path.join(a.build_dir, "data")
    print("cores: %d, frames: %d" % (os.cpu_count(), a.frames))
    print("%-6s %6s %12s %9s" % ("kind", "lines", "peak MB", "seconds"))
    failed = False
    with tempfile.TemporaryDirectory() as scratch:
        for height in [int(h) for h in a.heights.split(",")]:
            for kind in a.kinds.split(","):
                path = os.path.join(scratch, "memory.%s" % kind)
                peak, seconds, code, err = peak_run(binary, data, path, height, a.frames)
                note = "" if code == 0 else "  exit %d: %s" % (code, err.splitlines()[-1] if err else "")
                failed = failed or code != 0
                print("%-6s %6d %12.0f %9.1f%s" % (kind, height, peak, seconds, note))
                sys.stdout.flush()
                if os.path.exists(path):
                    os.remove(path)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
