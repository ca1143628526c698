"""The card face drawings (sixes, tens, aces, the court frames) and the card back, as SVG text.

A face is 84 x 129 card units drawn in a 252 x 387 user space (three user units per card unit).
Faces have no background of their own: the table lays each face over a white card and, for the
court cards, over the court pictures of the atlas, which show through the open frame.

The order of the paths matters to the program, which cuts pieces out of the drawings by position:
1. the upper-left rank glyph, unstroked, starting inside x < 33, y < 58;
2. the upper-left suit pip, starting below y = 58 so it is never taken for a glyph;
3. the lower-right rank glyph and 4. the lower-right pip, both turned by half a turn;
5. onward: the large pips, the first of them upright inside the square 48..132 x 18..102.
Courts replace the large pips by an open frame made of rect and line elements.
"""

import shapes

W, H = 252, 387          # face user space
BACK_W, BACK_H = 270, 405  # back user space (90 x 135 card units)

INDEX_X = 18             # centre line of the corner index
INDEX_BASELINE = 46
INDEX_CAP = 38
INDEX_MAX_W = 28
TEN_MAX_W = 34
CORNER_PIP_Y = 71
CORNER_PIP_R = 10

FRAME = (39, 15, 174, 357)  # court frame: x, y, w, h (the atlas picture fills it)

SIX_PIPS = [(90, 80), (162, 80), (90, 193.5), (162, 193.5), (90, 307), (162, 307)]
SIX_R = 29
TEN_ROWS = [62, 149.67, 237.33, 325]
TEN_PIPS = ([(90, TEN_ROWS[0]), (162, TEN_ROWS[0]), (126, 106)]
            + [(x, y) for y in TEN_ROWS[1:3] for x in (90, 162)]
            + [(126, 281), (90, TEN_ROWS[3]), (162, TEN_ROWS[3])])
TEN_R = 26
ACE_R = 64

RANK_LABELS = {
    "en": {6: "6", 10: "10", 11: "J", 12: "Q", 13: "K", 14: "A"},
    "ru": {6: "6", 10: "10", 11: "В", 12: "Д", 13: "К", 14: "Т"},
}


def _svg(body, w, h, vw, vh):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {vw} {vh}">\n' + "\n".join(body) + "\n</svg>\n")


def _pip(suit, cx, cy, r, upside_down=False):
    outline = shapes.place(shapes.PIPS[suit], cx, cy, r, -r if upside_down else r)
    return shapes.svg_path(outline, shapes.suit_colour(suit))


def _corner_index(font, suit, label):
    """The four index paths: upper-left glyph and pip, then both turned for the lower right."""
    colour = shapes.suit_colour(suit)
    max_w = TEN_MAX_W if len(label) > 1 else INDEX_MAX_W
    glyph = font.index(label, INDEX_X, INDEX_BASELINE, INDEX_CAP, max_w)
    pip = shapes.place(shapes.PIPS[suit], INDEX_X, CORNER_PIP_Y, CORNER_PIP_R)
    return [
        shapes.svg_path(glyph, colour),
        shapes.svg_path(pip, colour),
        shapes.svg_path(shapes.turn_half(glyph, W, H), colour),
        shapes.svg_path(shapes.turn_half(pip, W, H), colour),
    ]


def _large_pips(suit, rank):
    if rank == 14:
        return [_pip(suit, W / 2, H / 2, ACE_R)]
    layout, r = (SIX_PIPS, SIX_R) if rank == 6 else (TEN_PIPS, TEN_R)
    # Pips below the middle are turned upside down, as on printed cards.
    return [_pip(suit, x, y, r, upside_down=y > H / 2 + 1) for x, y in layout]


def _court_frame(suit):
    x, y, w, h = FRAME
    colour = shapes.suit_colour(suit)
    inner = 3
    return [
        f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="none" stroke="#2B2B2B" stroke-width="1.6"/>',
        f'<rect x="{x + inner}" y="{y + inner}" width="{w - 2 * inner}" height="{h - 2 * inner}" '
        f'fill="none" stroke="{colour}" stroke-width="0.9"/>',
        # Thick enough to cover the seam between the upper picture and its turned copy.
        f'<line x1="{x}" y1="{H / 2}" x2="{x + w}" y2="{H / 2}" stroke="#2B2B2B" stroke-width="3.4"/>',
    ]


def face_svg(font, suit, rank, language):
    """The drawing of one face in the given language's index letters."""
    body = _corner_index(font, suit, RANK_LABELS[language][rank])
    body += _court_frame(suit) if rank in (11, 12, 13) else _large_pips(suit, rank)
    return _svg(body, 84, 129, W, H)


def back_svg():
    """The card back: a white margin, a deep blue panel with a fine lattice and a gold medallion."""
    m = 12
    pw, ph = BACK_W - 2 * m, BACK_H - 2 * m
    cx, cy = BACK_W / 2, BACK_H / 2
    gold = "#C9A54A"
    body = [
        '<defs>',
        '<pattern id="lattice" width="18" height="18" patternUnits="userSpaceOnUse" '
        'patternTransform="rotate(45)">',
        '<rect width="18" height="18" fill="#1D3A7A"/>',
        '<path d="M0 9 H18 M9 0 V18" stroke="#3B62B0" stroke-width="1.6"/>',
        '<circle cx="9" cy="9" r="1.9" fill="#7C9BDA"/>',
        '</pattern>',
        '</defs>',
        f'<path d="{shapes.rounded_rect_d(m, m, pw, ph, 14)}" fill="#1D3A7A"/>',
        f'<path d="{shapes.rounded_rect_d(m + 8, m + 8, pw - 16, ph - 16, 9)}" fill="url(#lattice)" '
        f'stroke="{gold}" stroke-width="2.2"/>',
        f'<path d="{shapes.rounded_rect_d(m + 3, m + 3, pw - 6, ph - 6, 12)}" fill="none" '
        f'stroke="#FFFFFF" stroke-opacity="0.55" stroke-width="1.2"/>',
        f'<ellipse cx="{cx}" cy="{cy}" rx="62" ry="80" fill="#1D3A7A" stroke="{gold}" stroke-width="3"/>',
        f'<ellipse cx="{cx}" cy="{cy}" rx="54" ry="72" fill="none" stroke="{gold}" '
        f'stroke-opacity="0.7" stroke-width="1.2"/>',
    ]
    # A rosette of the four suits around the centre, with a small diamond star between them.
    for suit, (dx, dy) in zip("shdc", [(0, -34), (30, 0), (0, 34), (-30, 0)]):
        outline = shapes.place(shapes.PIPS[suit], cx + dx, cy + dy, 15)
        body.append(shapes.svg_path(outline, gold))
    star = shapes.place(shapes.DIAMOND, cx, cy, 9)
    body.append(shapes.svg_path(star, "#FFFFFF"))
    # Corner flourishes: small gold diamonds inside the lattice border.
    for x, y in [(m + 26, m + 26), (BACK_W - m - 26, m + 26), (m + 26, BACK_H - m - 26),
                 (BACK_W - m - 26, BACK_H - m - 26)]:
        body.append(shapes.svg_path(shapes.place(shapes.DIAMOND, x, y, 8), gold))
    return _svg(body, 90, 135, BACK_W, BACK_H)
