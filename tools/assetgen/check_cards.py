#!/usr/bin/python3
"""Checks the generated card artwork against what the program cuts out of it.

Run from anywhere after make_cards.py:
    /usr/bin/python3 tools/assetgen/check_cards.py
Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert. Prints one line per failure and exits
with status 1 when anything fails.

What it checks, reading the drawings the way the program does (by pattern, not as XML):
- every drawing renders with rsvg-convert;
- the fifth path element of each ten is a pip lying inside the square 48..132 x 18..102, and the
  pip cut out into that square shows ink;
- in every drawing of the Russian set, the path elements without the word "stroke" whose start
  point (plus a translate, if any) lies at x < 33, y < 58 are exactly the upper-left rank glyph,
  which lies inside the glyph box -1..37 x -1..59 and shows ink when cut out;
- deck.json lists the twelve court pictures and "shadow", each inside deck.png, none overlapping.
"""

import json
import os
import re
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
ASSETS = os.path.join(ROOT, "assets")
IMAGES = os.path.join(ASSETS, "images")
SUITS = "dhsc"
RANKS = (6, 10, 11, 12, 13, 14)
SVG_NS = "http://www.w3.org/2000/svg"

PATH_ELEMENT = re.compile(r"<path[^>]*/>")
NUMBER = r"-?[\d.]+"
START = re.compile(r' d="M\s*(' + NUMBER + r")[ ,](" + NUMBER + ")")
TRANSLATE = re.compile(r"translate\((" + NUMBER + r")[ ,]+(" + NUMBER + r")\)")
PATH_DATA = re.compile(r' d="([^"]*)"')
COMMAND = re.compile(r"[A-Za-z]")

failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def decimal(text, where):
    try:
        return float(text)
    except ValueError:
        fail(f"{where}: Invalid double {text!r}")
        return 0.0


def path_bounds(element, where):
    """Bounds of all points of an absolute M/L/Q/C/Z path (control points included)."""
    data = PATH_DATA.search(element).group(1)
    commands = set(COMMAND.findall(data))
    if not commands <= set("MLQCZ"):
        fail(f"{where}: path uses commands {sorted(commands - set('MLQCZ'))}, expected absolute M L Q C Z")
    values = [decimal(v, where) for v in re.findall(NUMBER, data)]
    xs, ys = values[0::2], values[1::2]
    return min(xs), min(ys), max(xs), max(ys)


def inside(b, box):
    x0, y0, x1, y1 = box
    return b[0] >= x0 and b[1] >= y0 and b[2] <= x1 and b[3] <= y1


def render(svg_text, width, height):
    """Renders an SVG text; returns the mean alpha of the image (0..1), or None when it fails."""
    with tempfile.TemporaryDirectory() as tmp:
        src, png = os.path.join(tmp, "in.svg"), os.path.join(tmp, "out.png")
        with open(src, "w", encoding="utf-8") as f:
            f.write(svg_text)
        r = subprocess.run(["rsvg-convert", "-w", str(width), "-h", str(height), "-o", png, src],
                           capture_output=True, text=True)
        if r.returncode != 0:
            return None
        mean = subprocess.run(["convert", png, "-alpha", "extract", "-format", "%[fx:mean]", "info:"],
                              capture_output=True, text=True, check=True).stdout
        return float(mean)


def cut_out(elements, view_box):
    return f'<svg xmlns="{SVG_NS}" viewBox="{view_box}">' + "".join(elements) + "</svg>"


def check_renders(paths):
    for path in paths:
        if render(read(path), 84, 129) is None:
            fail(f"{path}: rsvg-convert cannot render it")


def check_pips():
    for suit in SUITS:
        name = f"10{suit}.svg"
        elements = PATH_ELEMENT.findall(read(os.path.join(ASSETS, name)))
        if len(elements) < 5:
            fail(f"{name}: only {len(elements)} path elements")
            continue
        pip = elements[4]
        b = path_bounds(pip, name)
        if not inside(b, (48, 18, 132, 102)):
            fail(f"{name}: fifth path {b} lies outside 48 18 84 84")
        if "transform" in pip:
            fail(f"{name}: fifth path has a transform")
        coverage = render(cut_out([pip], "48 18 84 84"), 24, 24)
        if not coverage or coverage < 0.08:
            fail(f"{name}: cut-out pip shows too little ink ({coverage})")


def glyph_elements(text, where):
    """The elements the program keeps as rank glyph, by its own rules."""
    kept = []
    for element in PATH_ELEMENT.findall(text):
        if "stroke" in element:
            continue
        start = START.search(element)
        if not start:
            continue
        x, y = decimal(start.group(1), where), decimal(start.group(2), where)
        shift = TRANSLATE.search(element)
        if shift:
            x += decimal(shift.group(1), where)
            y += decimal(shift.group(2), where)
        if x < 33 and y < 58:
            kept.append(element)
    return kept


def check_glyphs():
    for suit in SUITS:
        for rank in RANKS:
            name = f"{rank}{suit}.svg"
            text = read(os.path.join(ASSETS, name))
            elements = PATH_ELEMENT.findall(text)
            kept = glyph_elements(text, name)
            if not elements or kept != elements[:1]:
                fail(f"{name}: glyph cut-out keeps {len(kept)} elements, expected only the first path")
                continue
            b = path_bounds(kept[0], name)
            if not inside(b, (-1, -1, 37, 59)):
                fail(f"{name}: rank glyph {b} leaves the box -1 -1 38 60")
            coverage = render(cut_out(kept, "-1 -1 38.0 60.0"), 23, 36)
            if not coverage or coverage < 0.05:
                fail(f"{name}: cut-out rank glyph shows too little ink ({coverage})")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        fail(f"{path}: not a PNG")
        return 0, 0
    return struct.unpack(">II", head[16:24])


def check_atlas():
    width, height = png_size(os.path.join(IMAGES, "deck.png"))
    listing = json.loads(read(os.path.join(ASSETS, "deck.json")))
    frames = {}
    for entry in listing["frames"]:
        f = entry["frame"]
        frames[entry["filename"]] = (f["x"], f["y"], f["w"], f["h"])
    expected = {f"{r}{s}" for r in (11, 12, 13) for s in SUITS} | {"shadow"}
    if set(frames) != expected:
        fail(f"deck.json: frames {sorted(frames)}, expected {sorted(expected)}")
    rects = list(frames.items())
    for i, (name, (x, y, w, h)) in enumerate(rects):
        if x < 0 or y < 0 or w <= 0 or h <= 0 or x + w > width or y + h > height:
            fail(f"deck.json: frame {name} {x, y, w, h} is outside deck.png ({width} x {height})")
        for other, (ox, oy, ow, oh) in rects[i + 1:]:
            if x < ox + ow and ox < x + w and y < oy + oh and oy < y + h:
                fail(f"deck.json: frames {name} and {other} overlap")


def main():
    drawings = [os.path.join(ASSETS, f"{r}{s}.svg") for s in SUITS for r in RANKS]
    drawings += [os.path.join(ASSETS, "cards_en", f"{r}{s}.svg") for s in SUITS for r in (11, 12, 13, 14)]
    drawings.append(os.path.join(ASSETS, "back.svg"))
    check_renders(drawings)
    check_pips()
    check_glyphs()
    check_atlas()
    print(f"{len(drawings)} drawings checked, {len(failures)} failures")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
