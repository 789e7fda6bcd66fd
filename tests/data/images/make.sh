#!/usr/bin/env bash
# Regenerates the image fixtures with ImageMagick (convert) from patterns described here.
# The tests know the patterns, not the files: rerunning this gives the same pixels.
# fuzz_*: inputs found by fuzz/image_fuzz that DevIL mishandles, kept byte for byte (not made here).
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
nodate=(-define png:exclude-chunks=date,time)   # the same pixels give the same PNG bytes

# quad: 300 x 200, quadrants 150 x 100: top-left red, top-right lime (0,255,0),
# bottom-left blue, bottom-right white.
convert -size 150x100 xc:red xc:lime +append \( -size 150x100 xc:blue xc:white +append \) -append \
        +repage -type TrueColor -depth 8 "${nodate[@]}" PNG24:quad.png
convert quad.png -type TrueColor BMP3:quad.bmp          # bottom-up rows, 24 bit
convert quad.png -quality 95 quad.jpg
convert quad.png quad.gif                               # four-colour palette
convert quad.png -flip -type TrueColor quad.tga         # bottom-up rows (standard TGA origin)
convert quad.png -orient TopLeft -type TrueColor quad_topleft.tga   # top-down rows
convert quad.png -flip -type TrueColor -compress RLE quad_rle.tga   # run-length packets, bottom-up

# grad: 256 x 4 RGBA, pixel (x, y) = (x, 255 - x, 60 y, 255).
python3 -c '
import sys
sys.stdout.buffer.write(bytes(v for y in range(4) for x in range(256) for v in (x, 255 - x, 60 * y, 255)))
' >"$tmp/grad.rgba"
convert -size 256x4 -depth 8 "rgba:$tmp/grad.rgba" "${nodate[@]}" PNG32:grad.png
convert -size 256x4 -depth 8 "rgba:$tmp/grad.rgba" -alpha off -type TrueColor BMP3:grad.bmp

# alpha254: 8 x 8 opaque white RGBA, except pixel (5, 3) with alpha 254.
python3 -c '
import sys
sys.stdout.buffer.write(bytes(v for y in range(8) for x in range(8)
                              for v in (255, 255, 255, 254 if (x, y) == (5, 3) else 255)))
' >"$tmp/alpha254.rgba"
convert -size 8x8 -depth 8 "rgba:$tmp/alpha254.rgba" "${nodate[@]}" PNG32:alpha254.png

# smoke_trans: 4 x 2 RGBA (32-bit TGA, top-down rows), row 0 reds 0, 64, 128, 255 (green 10,
# blue 20, alpha 255), row 1 all (255, 255, 255, 128). The tests copy it under "tran" names.
python3 -c '
import sys
row0 = [(r, 10, 20, 255) for r in (0, 64, 128, 255)]
row1 = [(255, 255, 255, 128)] * 4
sys.stdout.buffer.write(bytes(v for p in row0 + row1 for v in p))
' >"$tmp/smoke.rgba"
convert -size 4x2 -depth 8 "rgba:$tmp/smoke.rgba" -orient TopLeft TGA:smoke.tga

# mask: 64 x 32 greyscale, grey (x, y) = 3 x + 2 y.
python3 -c '
import sys
sys.stdout.buffer.write(bytes(3 * x + 2 * y for y in range(32) for x in range(64)))
' >"$tmp/mask.gray"
convert -size 64x32 -depth 8 "gray:$tmp/mask.gray" -depth 8 -define png:color-type=0 "${nodate[@]}" mask64x32.png
convert -size 100x50 xc:white -depth 8 -define png:color-type=0 "${nodate[@]}" mask100x50_white.png
convert -size 101x50 xc:white -depth 8 -define png:color-type=0 "${nodate[@]}" mask101x50_white.png

# wide: a valid 20000 x 1 red RGB PNG, wider than any side the canvas accepts. ImageMagick's
# policy refuses that size, so Python's zlib writes it.
python3 -c '
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
w, h = 20000, 1
raw = b"".join(b"\0" + b"\xff\0\0" * w for _ in range(h))
sys.stdout.buffer.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                        + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
' >wide20000.png
