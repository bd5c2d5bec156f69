#!/usr/bin/env python3
"""Draws the stub's own main icon (resources/yarvstub.ico): a blue rounded square with a white box
and an arrow into it, "unpack", at 16, 32 and 48 pixels, 32-bit colour with alpha.

    python3 scripts/make-stub-icon.py resources/yarvstub.ico
"""
import struct
import sys


def inside_rounded(x, y, size, radius):
    """Coverage (0..1) of the pixel (x, y) by a rounded square, 4x4 supersampled."""
    hits = 0
    for sy in range(4):
        for sx in range(4):
            px = x + (sx + 0.5) / 4
            py = y + (sy + 0.5) / 4
            cx = min(max(px, radius), size - radius)
            cy = min(max(py, radius), size - radius)
            if (px - cx) ** 2 + (py - cy) ** 2 <= radius * radius:
                hits += 1
    return hits / 16


def draw(size):
    """Rows top-down of (b, g, r, a)."""
    s = size / 48.0
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            cover = inside_rounded(x, y, size, 9 * s)
            if cover == 0:
                row.append((0, 0, 0, 0))
                continue
            # Vertical gradient from a light to a deep blue.
            t = y / max(size - 1, 1)
            r, g, b = int(40 + 20 * (1 - t)), int(120 + 60 * (1 - t)), int(200 + 40 * (1 - t))
            u, v = x / s, y / s   # coordinates on the 48-pixel grid
            # The box: an open tray in the lower half.
            box = (10 <= u <= 38 and 26 <= v <= 38) and not (14 <= u <= 34 and 26 <= v <= 34)
            # The arrow: a shaft and a head pointing down into the tray.
            shaft = 21 <= u <= 27 and 8 <= v <= 22
            head = 22 <= v <= 31 and abs(u - 24) <= (31 - v) * 0.9
            if box or shaft or head:
                r, g, b = 255, 255, 255
            row.append((b, g, r, int(255 * cover)))
        rows.append(row)
    return rows


def dib(size):
    rows = draw(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b''.join(bytes(c for px in row for c in px) for row in reversed(rows))
    stride = ((size + 31) // 32) * 4
    mask = b''
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, px in enumerate(row):
            if px[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + pixels + mask


def main():
    sizes = [16, 32, 48]
    images = [dib(n) for n in sizes]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in zip(sizes, images):
        out += struct.pack('<BBBBHHII', n, n, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b''.join(images)
    with open(sys.argv[1], 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
