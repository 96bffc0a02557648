#!/usr/bin/python3
"""Prints an SVG <path> spelling TEXT in a font's outlines, so the SVG sources hold lettering as
shapes and never depend on the fonts installed where they are drawn.

    tools/images/lettering.py FONT SIZE X Y TEXT [--tracking EM] [--anchor start|middle|end]

FONT is a file (the sources use URW Gothic Demi from Debian's fonts-urw-base35:
/usr/share/fonts/opentype/urw-base35/URWGothic-Demi.otf); SIZE in pixels; X, Y the baseline
point; tracking adds EM ems between letters. Paste the output into the SVG, with this command in
a comment above it. Needs python3-fonttools.
"""
import argparse

from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("font")
    parser.add_argument("size", type=float)
    parser.add_argument("x", type=float)
    parser.add_argument("y", type=float)
    parser.add_argument("text")
    parser.add_argument("--tracking", type=float, default=0.0)
    parser.add_argument("--anchor", choices=["start", "middle", "end"], default="middle")
    args = parser.parse_args()

    font = TTFont(args.font)
    glyphs = font.getGlyphSet()
    cmap = font.getBestCmap()
    scale = args.size / font["head"].unitsPerEm
    tracking = args.tracking * font["head"].unitsPerEm
    names = [cmap[ord(c)] for c in args.text]
    width = sum(glyphs[n].width for n in names) + tracking * (len(names) - 1)
    start = {"start": 0.0, "middle": width / 2, "end": width}[args.anchor]

    pen = SVGPathPen(glyphs, ntos=lambda v: f"{v:.2f}".rstrip("0").rstrip("."))
    advance = -start
    for name in names:
        glyphs[name].draw(TransformPen(pen, (scale, 0, 0, -scale, args.x + advance * scale, args.y)))
        advance += glyphs[name].width + tracking
    print(f'<path d="{pen.getCommands()}"/>')


if __name__ == "__main__":
    main()
