"""The bitmap atlas deck.png and its frame list deck.json.

The twelve court pictures are laid out in a grid, one column per suit and one row per rank, each
drawn at three pixels per card unit so it stays sharp on high-density screens; the "shadow" strip
(dark towards the card's edge, fading out away from it) sits in a column of its own. Every frame is
kept 2 pixels away from its neighbours so that scaled sampling never bleeds across frames.
"""

import json
import os
import subprocess
import tempfile

import court

SCALE = 3
PAD = 2
PIC_W, PIC_H = court.PIC_W * SCALE, court.PIC_H * SCALE  # 228 x 183
SHADOW_W, SHADOW_H = 20, 270
SUITS = "hdsc"
RANKS = (11, 12, 13)


def _layout():
    """Frame name -> (x, y, w, h) in pixels, in the order written to the frame list."""
    frames = {}
    cell_w, cell_h = PIC_W + 2 * PAD, PIC_H + 2 * PAD
    for row, rank in enumerate(RANKS):
        for col, suit in enumerate(SUITS):
            frames[f"{rank}{suit}"] = (col * cell_w + PAD, row * cell_h + PAD, PIC_W, PIC_H)
    frames["shadow"] = (len(SUITS) * cell_w + PAD, PAD, SHADOW_W, SHADOW_H)
    return frames


def _atlas_svg(frames):
    width = max(x + w for x, _, w, _ in frames.values()) + PAD
    height = max(y + h for _, y, _, h in frames.values()) + PAD
    body = [
        '<defs><linearGradient id="shadow-fade" x1="0" y1="0" x2="1" y2="0">'
        '<stop offset="0" stop-color="#000" stop-opacity="0"/>'
        '<stop offset="0.32" stop-color="#000" stop-opacity="0.42"/>'
        '<stop offset="1" stop-color="#000" stop-opacity="0.5"/>'
        '</linearGradient></defs>'
    ]
    for name, (x, y, w, h) in frames.items():
        if name == "shadow":
            body.append(f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="6" fill="url(#shadow-fade)"/>')
            continue
        rank, suit = int(name[:-1]), name[-1]
        body.append(f'<svg x="{x}" y="{y}" width="{w}" height="{h}" '
                    f'viewBox="0 0 {court.PIC_W} {court.PIC_H}">')
        body += court.picture_svg(suit, rank)
        body.append("</svg>")
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n' + "\n".join(body) + "\n</svg>\n")


def build(images_dir, list_dir):
    """Writes deck.png into images_dir and its frame list deck.json into list_dir."""
    frames = _layout()
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "deck.svg")
        with open(source, "w", encoding="utf-8") as f:
            f.write(_atlas_svg(frames))
        subprocess.run(["rsvg-convert", "--format=png", "-o", os.path.join(images_dir, "deck.png"), source],
                       check=True)
    listing = {"frames": [{"filename": name, "frame": {"x": x, "y": y, "w": w, "h": h}}
                          for name, (x, y, w, h) in frames.items()]}
    with open(os.path.join(list_dir, "deck.json"), "w", encoding="utf-8") as f:
        json.dump(listing, f, indent=1)
        f.write("\n")
