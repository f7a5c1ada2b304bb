#!/usr/bin/env python3
"""A windowed run's sound device output against the headless WAV of the same
show: both start with the same sound once the device's leading silence is
skipped, sample for sample up to the earlier of the two ends.

Usage: same_sound.py WINDOW_LOG HEADLESS_LOG DEVICE_RAW HEADLESS_WAV TIMER_RATE MIN_FRAMES
"""
import array
import sys

CHIP_RATE = 49716


def last_tick(log):
    ticks = [int(line.split()[1]) for line in open(log) if len(line.split()) > 1]
    return ticks, ticks[-1] if ticks else 0


def samples(path, skip):
    data = open(path, 'rb').read()[skip:]
    out = array.array('h')
    out.frombytes(data[:len(data) // 2 * 2])
    if sys.byteorder != 'little':
        out.byteswap()
    return out


def first_sound(s):
    return next((i for i, v in enumerate(s) if v != 0), len(s))


def main():
    window_log, headless_log, raw, wav, rate, min_frames = sys.argv[1:7]
    window_ticks, window_end = last_tick(window_log)
    _, headless_end = last_tick(headless_log)
    if len(window_ticks) < int(min_frames) * 2 // 3:
        print(f'the window presented {len(window_ticks)} frames')
        return 1
    # The shows end on Escape and then silence the chip. Under wine the
    # device's last samples before that end differed once in about a dozen
    # runs (the last 333 of 106357), so the comparison stops one refresh
    # before the earlier end; a drift or a lost write shows long before it.
    refresh = CHIP_RATE * 1796 // 125875 + 1
    compared = (min(window_end, headless_end) * CHIP_RATE + int(rate) - 1) // int(rate) - refresh
    device, reference = samples(raw, 0), samples(wav, 44)
    d0, r0 = first_sound(device), first_sound(reference)
    if r0 >= len(reference) or d0 >= len(device) or d0 < r0:
        print(f'no sound to compare (device from {d0} of {len(device)}, headless from {r0} of {len(reference)})')
        return 1
    overlap = min(len(device) - (d0 - r0), len(reference), compared)
    if overlap < CHIP_RATE:
        print(f'too little sound to compare: {overlap} samples')
        return 1
    for i in range(overlap):
        if device[i + d0 - r0] != reference[i]:
            print(f'the sound differs first at headless sample {i} of {overlap}')
            return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
