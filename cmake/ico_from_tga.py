#!/usr/bin/env python3
"""Writes a Windows .ico from one of the show's 32-bit TGA images (uncompressed, square).

usage: ico_from_tga.py IMAGE.tga OUT.ico
The icon holds the image at its own size and box-filtered down to the sizes Windows shows in lists.
"""
import struct
import sys

ICON_SIZES = (256, 48, 32, 16)


def read_tga(path):
    data = open(path, "rb").read()
    id_length, colour_map, image_type = data[0], data[1], data[2]
    width, height, depth, descriptor = struct.unpack_from("<HHBB", data, 12)
    if colour_map or image_type != 2 or depth != 32 or width != height:
        sys.exit(f"{path}: not a square uncompressed 32-bit TGA")
    pixels = data[18 + id_length:18 + id_length + width * height * 4]
    rows = [pixels[y * width * 4:(y + 1) * width * 4] for y in range(height)]
    if descriptor & 0x20:  # top row first; icons want the bottom row first
        rows.reverse()
    return width, rows  # BGRA rows, bottom first


def shrink(width, rows, size):
    """Averages each square block, weighting colour by alpha so edges do not darken."""
    step = width // size
    out = []
    for by in range(size):
        row = bytearray()
        for bx in range(size):
            b = g = r = a = 0
            for y in range(by * step, (by + 1) * step):
                line = rows[y]
                for x in range(bx * step, (bx + 1) * step):
                    pb, pg, pr, pa = line[x * 4:x * 4 + 4]
                    b += pb * pa
                    g += pg * pa
                    r += pr * pa
                    a += pa
            n = step * step
            row += bytes((b // a, g // a, r // a, a // n) if a else (0, 0, 0, 0))
        out.append(bytes(row))
    return out


def dib(size, rows):
    mask_row = ((size + 31) // 32) * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, size * size * 4 + mask_row * size, 0, 0, 0, 0)
    return header + b"".join(rows) + bytes(mask_row * size)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    width, rows = read_tga(sys.argv[1])
    images = [dib(s, rows if s == width else shrink(width, rows, s)) for s in ICON_SIZES if s <= width]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    sizes = [s for s in ICON_SIZES if s <= width]
    for s, image in zip(sizes, images):
        directory += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(sys.argv[2], "wb") as out:
        out.write(directory + b"".join(images))


if __name__ == "__main__":
    main()
