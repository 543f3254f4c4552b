#!/usr/bin/env python3
"""Wraps a PNG picture into a Windows icon file (an .ico whose one image is the PNG itself,
which Windows reads since Vista).  png_to_ico.py IN.png OUT.ico"""
import struct
import sys

data = open(sys.argv[1], "rb").read()
if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
    sys.exit(f"{sys.argv[1]}: not a PNG picture")
width, height = struct.unpack(">II", data[16:24])
if width > 256 or height > 256:
    sys.exit(f"{sys.argv[1]}: an icon is at most 256 x 256 pixels")
header = struct.pack("<HHH", 0, 1, 1)  # reserved, type 1 (icon), one image
entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), 6 + 16)
with open(sys.argv[2], "wb") as out:
    out.write(header + entry + data)
