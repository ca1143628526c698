#!/usr/bin/python3
"""Writes Tamrik's card artwork: the face and back drawings and the court-picture atlas.

Rerun from the repository root after changing a drawing, then commit the outputs:
    /usr/bin/python3 tools/assetgen/make_cards.py
    /usr/bin/python3 tools/assetgen/check_cards.py
Needs python3-fonttools, librsvg2-bin (rsvg-convert) and the DejaVu fonts (the condensed serif of
fonts-dejavu-extra when present, else the one of fonts-dejavu-core).

Outputs, where the program reads them (face drawings under assets/, the atlas image under
assets/images/, its frame list under assets/):
- 6x.svg, 10x.svg for the four suits x in d h s c, shared by both languages;
- 11x..14x.svg with Russian corner letters (В, Д, К, Т) and cards_en/11x..14x.svg with J, Q, K, A;
- back.svg;
- deck.png and deck.json: the twelve court pictures under their card codes and the "shadow" strip.
"""

import os
import sys

sys.dont_write_bytecode = True  # keep the source folder free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import atlas  # noqa: E402
import faces  # noqa: E402
import shapes  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
ASSETS = os.path.join(ROOT, "assets")
IMAGES = os.path.join(ASSETS, "images")

SUITS = "dhsc"
RANKS = (6, 10, 11, 12, 13, 14)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    font = shapes.GlyphFont()
    for suit in SUITS:
        for rank in RANKS:
            code = f"{rank}{suit}"
            write(os.path.join(ASSETS, code + ".svg"), faces.face_svg(font, suit, rank, "ru"))
            if rank >= 11:
                write(os.path.join(ASSETS, "cards_en", code + ".svg"),
                      faces.face_svg(font, suit, rank, "en"))
    write(os.path.join(ASSETS, "back.svg"), faces.back_svg())
    atlas.build(IMAGES, ASSETS)


if __name__ == "__main__":
    main()
