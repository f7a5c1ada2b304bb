#!/usr/bin/env python3
"""Wraps the show's 64x64 PNG icon (data/goodenough.png, made by the native
build) in a Windows .ico file: one image, stored as PNG, as Windows reads it
since Vista.

Usage: icon.py ICON.png OUT.ico
"""
import struct
import sys

png = open(sys.argv[1], 'rb').read()
if png[:8] != b'\x89PNG\r\n\x1a\n' or png[12:16] != b'IHDR':
    sys.exit(f'{sys.argv[1]}: not a PNG file')
width, height = struct.unpack('>II', png[16:24])
if width > 256 or height > 256:
    sys.exit(f'{sys.argv[1]}: {width}x{height} is larger than an icon can be')
header = struct.pack('<HHH', 0, 1, 1)
# Width and height 0 stand for 256; 32 bits per pixel; the PNG follows the
# one directory entry.
entry = struct.pack('<BBBBHHII', width % 256, height % 256, 0, 0, 1, 32, len(png), 6 + 16)
with open(sys.argv[2], 'wb') as out:
    out.write(header + entry + png)
