#!/usr/bin/env python3
"""Draws Tamrik's application icon and its splash picture.

The icon is a fan of three cards (a heart, the club that is the game's strongest suit, a diamond) on a
transparent ground, so it sits on the menu's green disc as well as on a desktop panel. Writes
assets/icon/tamrik_icon.svg, the PNG sizes desktops ask for, and tamrik_splash_launch.png.
Rerun from anywhere, then commit assets/icon/:  python3 tools/assetgen/make_icon.py
Needs rsvg-convert (librsvg2-bin).
"""

import os
import subprocess

import shapes

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "assets", "icon")

SIZE = 256
CARD_W, CARD_H = 104, 150
PAPER = "#FBF8EF"
EDGE = "#C9C1A8"


def card(suit, angle, pip_dx, pip_dy, pip_size):
    """One card turned by `angle` degrees about a point below the fan, its pip where the fan shows it."""
    x, y = (SIZE - CARD_W) / 2, 44
    pip = shapes.place(shapes.PIPS[suit], SIZE / 2 + pip_dx, y + pip_dy, pip_size)
    return (f'<g transform="rotate({angle} {SIZE / 2} 226)">'
            f'<path d="{shapes.rounded_rect_d(x, y, CARD_W, CARD_H, 12)}" fill="{PAPER}" '
            f'stroke="{EDGE}" stroke-width="3"/>'
            f'{shapes.svg_path(pip, shapes.suit_colour(suit))}</g>')


def icon_svg():
    shadow = ('<filter id="s" x="-20%" y="-20%" width="140%" height="140%">'
              '<feGaussianBlur in="SourceAlpha" stdDeviation="5"/><feOffset dy="4" result="b"/>'
              '<feComponentTransfer><feFuncA type="linear" slope="0.35"/></feComponentTransfer>'
              '<feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge></filter>')
    cards = "".join(card(*placing) for placing in (("h", -24, -26, 34, 20), ("d", 24, 26, 34, 20), ("c", 0, 0, 64, 32)))
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" '
            f'viewBox="0 0 {SIZE} {SIZE}">\n<defs>{shadow}</defs>\n<g filter="url(#s)">{cards}</g>\n</svg>\n')


def render(svg_path, png_path, size):
    subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-o", png_path, svg_path], check=True)


def main():
    os.makedirs(OUT, exist_ok=True)
    svg = os.path.join(OUT, "tamrik_icon.svg")
    with open(svg, "w", encoding="utf-8") as f:
        f.write(icon_svg())
    render(svg, os.path.join(OUT, "tamrik_icon.png"), 256)
    render(svg, os.path.join(OUT, "tamrik_splash_launch.png"), 512)


if __name__ == "__main__":
    main()
