#!/usr/bin/env python3
"""Runs a command on a terminal of its own, types ^C there a moment after
the console has said "press any key", and ends with the command's exit code.
What the console showed is written to OUT.

Usage: console_ctrl_c.py OUT DELAY_SECONDS COMMAND [ARG...]

The command is started directly, with no shell between: a shell waiting for
it would take the terminal's interrupt itself and report 130 whatever the
program did with its Ctrl+C.
"""
import os
import pty
import re
import select
import sys
import time


def console_text(raw):
    # Wine's console moves the cursor between the letters it draws: the text
    # without escape sequences and without blanks.
    text = re.sub(rb"\x1b\[[0-9;?]*[a-zA-Z]", b"", raw)
    return re.sub(rb"[\s]", b"", text)


def main():
    out_path, delay = sys.argv[1], float(sys.argv[2])
    command = sys.argv[3:]
    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    seen = bytearray()
    pressed_at = None
    prompt_deadline = time.monotonic() + 60
    end_deadline = None
    while True:
        now = time.monotonic()
        if pressed_at is None and b"pressanykey" in console_text(bytes(seen)):
            pressed_at = now + delay
        if pressed_at is not None and now >= pressed_at:
            os.write(fd, b"\x03")
            pressed_at = float("inf")
            end_deadline = now + 60
        if (pressed_at is None and now > prompt_deadline) or (end_deadline and now > end_deadline):
            os.kill(pid, 9)
            break
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:  # the terminal's far side has closed
                break
            if not chunk:
                break
            seen += chunk
    _, status = os.waitpid(pid, 0)
    with open(out_path, "wb") as out:
        out.write(seen)
    sys.exit(os.waitstatus_to_exitcode(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))


main()
