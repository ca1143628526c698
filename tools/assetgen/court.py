"""The court pictures: stylised half-length figures of the Jacks, Queens and Kings.

Each picture is the upper half of a double-headed court card, 76 x 61 card units; the table draws it
once upright and once turned by half a turn below it, and lays the face's frame over both. The
figure stays inside the frame's opening (x 9..67) and its chest is cut by the card's middle line at
the bottom edge. The upper-left corner is left clear for the card's corner index.
"""

import shapes

PIC_W, PIC_H = 76, 61
OPENING = (9, 2, 58, 59)  # x, y, w, h of the frame's opening in picture units

INK = "#1E1E1E"
SKIN = "#F4D6B5"
CHEEK = "#EBA58F"
WHITE = "#FBFAF5"
GOLD = "#E8B53A"
SILVER = "#D5DAE2"
BROWN = "#7A4A22"

# Per suit: robe, trim and accent colours, and the side the figure's emblem is held on.
PALETTES = {
    "h": {"robe": "#C7282E", "trim": GOLD, "accent": "#2B4F9E", "side": "right"},
    "d": {"robe": "#E3A52B", "trim": "#C7282E", "accent": "#2B4F9E", "side": "left"},
    "s": {"robe": "#2B4F9E", "trim": GOLD, "accent": "#C7282E", "side": "right"},
    "c": {"robe": "#2F7A4B", "trim": GOLD, "accent": "#C7282E", "side": "left"},
}

HEAD_DROP = 2.6

LINE = f'stroke="{INK}" stroke-width="0.45" stroke-linejoin="round" stroke-linecap="round"'


def _p(d, fill, line=True):
    return f'<path d="{d}" fill="{fill}"' + (f" {LINE}" if line else "") + "/>"


def _circle(cx, cy, r, fill, line=True):
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{fill}"' + (f" {LINE}" if line else "") + "/>"


def _ellipse(cx, cy, rx, ry, fill, line=True):
    return (f'<ellipse cx="{cx}" cy="{cy}" rx="{rx}" ry="{ry}" fill="{fill}"'
            + (f" {LINE}" if line else "") + "/>")


def _lowered(elements):
    """Head parts sit a little lower than drawn, which keeps the neck short."""
    return [f'<g transform="translate(0 {HEAD_DROP})">'] + elements + ["</g>"]


def _mirrored(elements, side):
    """Elements drawn for the right-hand side, mirrored when the emblem is held on the left."""
    if side == "right":
        return elements
    return [f'<g transform="translate({PIC_W} 0) scale(-1 1)">'] + elements + ["</g>"]


def _robe(pal):
    return [
        # Shoulders and chest.
        _p("M12 61.5 C13 50 18.5 43 27 40.3 L49 40.3 C57.5 43 63 50 64 61.5 Z", pal["robe"]),
        # Front panel with buttons, and the seams of the sleeves.
        _p("M33 40.6 L43 40.6 L45.5 61.5 L30.5 61.5 Z", pal["trim"]),
        _p("M20 50 C22 53 23 57 23.3 61.5", "none"),
        _p("M56 50 C54 53 53 57 52.7 61.5", "none"),
        # A belt along the card's middle line, so the two halves read as two figures.
        _p("M12.5 57.4 L63.5 57.4 L64 61.5 L12 61.5 Z", pal["accent"]),
        _p("M35.6 57.4 L40.4 57.4 L40.4 61.5 L35.6 61.5 Z", GOLD),
    ] + [_circle(38, y, 0.9, pal["accent"]) for y in (47, 52)]


def _neck():
    # Drawn before the robe, which covers its lower end.
    return [_p("M35.4 28 L35.4 42 L40.6 42 L40.6 28 Z", SKIN)]


def _face(cx=38, cy=22, rx=6.6, ry=8, lips="#B5333B", lashes=False):
    parts = [
        _ellipse(cx, cy, rx, ry, SKIN),
        _ellipse(cx - 3.6, cy + 3, 1.3, 0.8, CHEEK, line=False),
        _ellipse(cx + 3.6, cy + 3, 1.3, 0.8, CHEEK, line=False),
        _ellipse(cx - 2.5, cy - 0.6, 0.75, 0.9, INK, line=False),
        _ellipse(cx + 2.5, cy - 0.6, 0.75, 0.9, INK, line=False),
        _p(f"M{cx - 3.7} {cy - 2.6} Q{cx - 2.5} {cy - 3.4} {cx - 1.3} {cy - 2.6}", "none"),
        _p(f"M{cx + 1.3} {cy - 2.6} Q{cx + 2.5} {cy - 3.4} {cx + 3.7} {cy - 2.6}", "none"),
        _p(f"M{cx} {cy - 1} L{cx - 0.9} {cy + 2.4} L{cx + 0.4} {cy + 2.6}", "none"),
        _p(f"M{cx - 1.6} {cy + 4.6} Q{cx} {cy + 5.6} {cx + 1.6} {cy + 4.6} Q{cx} {cy + 4.2} {cx - 1.6} {cy + 4.6} Z",
           lips),
    ]
    if lashes:
        parts += [_p(f"M{cx - 3.5} {cy - 1.2} L{cx - 3.9} {cy - 1.8}", "none"),
                  _p(f"M{cx + 3.5} {cy - 1.2} L{cx + 3.9} {cy - 1.8}", "none")]
    return parts


def _suit_mark(suit, side):
    # The small suit pip sits in the top corner away from the emblem.
    x = 15.8 if side == "right" else PIC_W - 15.8
    outline = shapes.place(shapes.PIPS[suit], x, 8.6, 3.3)
    return shapes.svg_path(outline, shapes.suit_colour(suit))


def _hand(x, y):
    return _ellipse(x, y, 2.7, 2.2, SKIN)


def _sword(pal):
    return [
        _p("M55.8 44 L55.8 9.5 L57 5.5 L58.2 9.5 L58.2 44 Z", SILVER),
        _p("M57 9.5 L57 43", "none"),
        _p("M52.4 43.6 L61.6 43.6 L61.6 45.6 L52.4 45.6 Z", pal["trim"]),
        _p("M56.1 45.6 L57.9 45.6 L57.9 52 L56.1 52 Z", BROWN),
        _circle(57, 53, 1.4, pal["trim"]),
        _hand(57, 49),
    ]


def _sceptre(pal):
    return [
        _p("M56.2 13 L57.8 13 L57.8 59 L56.2 59 Z", GOLD),
        _circle(57, 10.3, 2.9, pal["accent"]),
        _p("M57 3.6 L57 7.4 M55.4 5.3 L58.6 5.3", "none"),
        _p("M54.4 13 L59.6 13 L59.6 14.6 L54.4 14.6 Z", GOLD),
        _hand(57, 47),
    ]


def _flower(pal):
    petals = [_ellipse(round(57 + 2.3 * dx, 2), round(12 + 2.3 * dy, 2), 1.9, 1.9, pal["accent"])
              for dx, dy in [(0, -1), (0.95, -0.31), (0.59, 0.81), (-0.59, 0.81), (-0.95, -0.31)]]
    return [
        _p("M57 14 C56 26 58 36 57 48", "none"),
        _p("M57 30 C60 27 62 27 63.5 28 C61.5 30.5 59.5 31 57 30.4 Z", "#4E8F3A"),
        _p("M57 36 C54 33 52 33.2 50.6 34.4 C52.6 36.6 54.6 37 57 36.4 Z", "#4E8F3A"),
    ] + petals + [_circle(57, 12, 1.4, GOLD), _hand(57, 47)]


def _halberd(pal):
    return [
        _p("M57.3 8 L58.7 8 L58.7 61.5 L57.3 61.5 Z", BROWN),
        _p("M58 1.8 L59.5 8.5 L56.5 8.5 Z", SILVER),
        _p("M58.7 10 C62.5 10 64.5 12.5 65 17 C62.5 16 60.5 16 58.7 16.6 Z", SILVER),
        _p("M57.3 11 L54 13.3 L57.3 14.8 Z", SILVER),
        _p("M56.6 18 L59.4 18 L59.4 19.6 L56.6 19.6 Z", pal["trim"]),
        _hand(58, 46),
    ]


def _king(suit, pal):
    side = pal["side"]
    hair = "#E4E0D6"
    emblem = _sword(pal) if suit in "hs" else _sceptre(pal)
    return (
        _lowered([_p("M30.4 19 C29.6 28 31 33.5 33 35 L43 35 C45 33.5 46.4 28 45.6 19 Z", hair)] + _neck())
        + _robe(pal)
        # Ermine collar.
        + [_p("M26.2 41.6 C30 45.4 46 45.4 49.8 41.6 L48.6 38.6 C44.6 41.6 31.4 41.6 27.4 38.6 Z", WHITE)]
        + [_circle(x, 42.6, 0.55, INK, line=False) for x in (30.5, 34.3, 38, 41.7, 45.5)]
        + _lowered(_face() + [
            # Beard and moustache.
            _p("M31.6 23 C31.4 30.5 34.5 35.6 38 36 C41.5 35.6 44.6 30.5 44.4 23 "
               "C43.2 26.8 41.4 27.6 40 27.6 L36 27.6 C34.6 27.6 32.8 26.8 31.6 23 Z", hair),
            _p("M34.4 27.2 C35.9 25.9 37.4 26.2 38 27 C38.6 26.2 40.1 25.9 41.6 27.2 "
               "C40.1 28.4 38.8 28 38 27.8 C37.2 28 35.9 28.4 34.4 27.2 Z", hair),
            # Crown with jewels.
            _p("M30.6 16 L30 6.8 L33.6 10.8 L35.6 4.8 L38 9.8 L40.4 4.8 L42.4 10.8 L46 6.8 L45.4 16 Z", GOLD),
            _p("M30.5 13.2 L45.5 13.2 L45.4 16 L30.6 16 Z", pal["trim"] if suit in "dc" else "#D9A12E"),
        ]
        + [_circle(x, y, 0.9, GOLD) for x, y in ((30, 6.8), (35.6, 4.8), (40.4, 4.8), (46, 6.8))]
        + [_circle(x, 14.6, 0.75, c, line=False) for x, c in ((33.5, pal["accent"]), (38, "#C7282E"),
                                                              (42.5, pal["accent"]))])
        + _mirrored(emblem, side)
        + [_suit_mark(suit, side)]
    )


def _queen(suit, pal):
    side = pal["side"]
    hair = "#C98B2E" if suit in "hd" else "#5B3A1E"
    return (
        _lowered([_p("M29.4 19 C28 28 27.2 35.5 25.4 41 L50.6 41 C48.8 35.5 48 28 46.6 19 "
                     "C45 11 31 11 29.4 19 Z", hair)] + _neck())
        + _robe(pal)
        # Low neckline, a string of pearls and a veil down the back.
        + [_p("M31.6 40.4 C33.6 45.4 42.4 45.4 44.4 40.4 Z", SKIN)]
        + [_circle(round(38 + 5.2 * dx, 2), round(40.4 + 3.2 * dy, 2), 0.6, WHITE)
           for dx, dy in [(-1, 0), (-0.8, 0.55), (-0.42, 0.9), (0, 1), (0.42, 0.9), (0.8, 0.55), (1, 0)]]
        + _lowered(_face(rx=6.2, ry=7.6, lips="#C2303B", lashes=True) + [
            # Fringe framing the face.
            _p("M31.8 20 C32 15.5 35 13.6 38 13.6 C41 13.6 44 15.5 44.2 20 "
               "C42.6 17.2 40.6 16.4 38 17.8 C35.4 16.4 33.4 17.2 31.8 20 Z", hair),
            # Small crown with pearls.
            _p("M32.4 14.6 L31.8 8.6 L35 11.2 L38 6.8 L41 11.2 L44.2 8.6 L43.6 14.6 Z", GOLD),
            _p("M32.3 12.8 L43.7 12.8 L43.6 14.6 L32.4 14.6 Z", pal["trim"] if suit in "dc" else "#D9A12E"),
        ]
        + [_circle(x, y, 0.8, WHITE) for x, y in ((31.8, 8.6), (38, 6.8), (44.2, 8.6))]
        + [_circle(38, 13.7, 0.7, pal["accent"], line=False)])
        + _mirrored(_flower(pal) if suit in "hd" else _sceptre(pal), side)
        + [_suit_mark(suit, side)]
    )


def _jack(suit, pal):
    side = pal["side"]
    hair = "#7A4A22" if suit in "sc" else "#B9752E"
    return (
        # Bobbed hair behind the face.
        _lowered([_p("M30.8 17 C30 25 30.6 29.5 32.6 31 L43.4 31 C45.4 29.5 46 25 45.2 17 Z", hair)] + _neck())
        + _robe(pal)
        # Falling white collar.
        + [_p("M28.4 40.4 L38 45.6 L47.6 40.4 L45.6 38.2 L38 41.6 L30.4 38.2 Z", WHITE)]
        + _lowered(_face(ry=7.8) + [
            _p("M31.4 20.4 C31.4 15.6 34.4 13.2 38 13.2 C41.6 13.2 44.6 15.6 44.6 20.4 "
               "C43 17.6 40.8 16.8 38 16.8 C35.2 16.8 33 17.6 31.4 20.4 Z", hair),
            # Beret with a feather.
            _p("M44.6 10.6 C48.6 4.6 54.6 2.2 59.6 2.4 C56.6 5.4 51 8.4 45.6 12 Z", WHITE),
            _p("M28.4 15.4 C27.8 9.2 33 5.8 39 5.8 C45 5.8 49.4 9 48.8 14.2 C45 12.6 33 12.8 28.4 15.4 Z",
               pal["accent"]),
            _p("M28.6 15.4 C33 12.8 45 12.6 48.8 14.2 L48.6 15.8 C44.6 14.6 33.4 14.6 28.8 17 Z", pal["trim"]),
        ])
        + _mirrored(_halberd(pal), side)
        + [_suit_mark(suit, side)]
    )


FIGURES = {11: _jack, 12: _queen, 13: _king}


def picture_svg(suit, rank):
    """The elements of one court picture in picture units (76 x 61), clipped to the frame opening."""
    x, y, w, h = OPENING
    clip = f"clip-{rank}{suit}"
    body = FIGURES[rank](suit, PALETTES[suit])
    return ([f'<clipPath id="{clip}"><rect x="{x}" y="{y}" width="{w}" height="{h}"/></clipPath>',
             f'<g clip-path="url(#{clip})">'] + body + ["</g>"])
