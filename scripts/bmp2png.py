#!/usr/bin/env python3
"""Converts an uncompressed 24- or 32-bit BMP (what SDL_SaveBMP writes) to an
8-bit RGB PNG, with nothing but the standard library (zlib, struct).

usage: python3 scripts/bmp2png.py IN.bmp OUT.png
"""
import struct
import sys
import zlib

BI_RGB, BI_BITFIELDS = 0, 3


def read_bmp(data):
    if data[:2] != b"BM":
        raise ValueError("not a BMP file")
    (pixel_offset,) = struct.unpack_from("<I", data, 10)
    _, width, height, _, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
    if bits not in (24, 32) or compression not in (BI_RGB, BI_BITFIELDS):
        raise ValueError(f"unsupported BMP: {bits} bits per pixel, compression {compression}")
    # Channel positions: BGR(X) unless the header gives masks.
    shifts = (16, 8, 0)
    if compression == BI_BITFIELDS:
        # Right after the 40-byte info header, or its own fields in a V4/V5 one.
        masks = struct.unpack_from("<III", data, 14 + 40)
        shifts = tuple((m & -m).bit_length() - 1 for m in masks)
    top_down = height < 0
    height = abs(height)
    step = bits // 8
    stride = (width * step + 3) & ~3
    rows = []
    for y in range(height):
        source_row = y if top_down else height - 1 - y
        start = pixel_offset + source_row * stride
        row = bytearray()
        for x in range(width):
            at = start + x * step
            value = int.from_bytes(data[at:at + step], "little")
            row += bytes((value >> s) & 0xFF for s in shifts)
        rows.append(bytes(row))
    return width, height, rows


def png_chunk(kind, payload):
    body = kind + payload
    return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, rows):
    raw = b"".join(b"\x00" + row for row in rows)  # filter type 0 on every row
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(png_chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(png_chunk(b"IEND", b""))


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    with open(argv[1], "rb") as source:
        width, height, rows = read_bmp(source.read())
    write_png(argv[2], width, height, rows)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
