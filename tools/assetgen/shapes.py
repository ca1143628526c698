"""Vector shapes shared by the card drawings: outlines, the four suit pips and the rank glyphs.

An outline is a list of contours; a contour is a list of segments in absolute coordinates:
("M", p), ("L", p), ("Q", c, p), ("C", c1, c2, p) and ("Z",), each p a pair (x, y) with y pointing down.
Every path is written with absolute commands only and plain decimal numbers, so that the program's
small start-point reader and the asset checks can read it without a full SVG parser.
"""

import math
import os

from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont


def fmt(v):
    """A plain decimal with at most two places ("12.5", "-3", never an exponent)."""
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def transform(outline, fn):
    """The outline with every point mapped through fn((x, y)) -> (x, y)."""
    return [[(seg[0],) + tuple(fn(p) for p in seg[1:]) for seg in contour] for contour in outline]


def place(outline, cx, cy, sx, sy=None):
    """Scales a unit outline by (sx, sy) and moves its origin to (cx, cy)."""
    sy = sx if sy is None else sy
    return transform(outline, lambda p: (cx + p[0] * sx, cy + p[1] * sy))


def turn_half(outline, w, h):
    """Turns the outline by half a turn inside a w x h drawing (the lower-right copy of an index)."""
    return transform(outline, lambda p: (w - p[0], h - p[1]))


def path_data(outline):
    parts = []
    for contour in outline:
        for seg in contour:
            pts = " ".join(f"{fmt(x)} {fmt(y)}" for x, y in seg[1:])
            parts.append(seg[0] + (" " + pts if pts else "") if seg[0] != "M" else "M" + pts)
    return " ".join(parts)


def points(outline):
    return [p for contour in outline for seg in contour for p in seg[1:]]


def bounds(outline):
    pts = points(outline)
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    return min(xs), min(ys), max(xs), max(ys)


def svg_path(outline, fill, extra=""):
    """A self-contained path element: its fill is its own attribute, so it can be copied out alone."""
    return f'<path d="{path_data(outline)}" fill="{fill}"{extra}/>'


# Circles as four cubic arcs (kappa approximation), clockwise on screen like the other pips.
_K = 0.5523


def circle(cx, cy, r):
    k = _K * r
    return [
        ("M", (cx, cy - r)),
        ("C", (cx + k, cy - r), (cx + r, cy - k), (cx + r, cy)),
        ("C", (cx + r, cy + k), (cx + k, cy + r), (cx, cy + r)),
        ("C", (cx - k, cy + r), (cx - r, cy + k), (cx - r, cy)),
        ("C", (cx - r, cy - k), (cx - k, cy - r), (cx, cy - r)),
        ("Z",),
    ]


# The suit pips in a unit box: x and y from -1 to 1, centre at the origin. Each starts at its top
# or bottom tip, never near a corner.

DIAMOND = [[
    ("M", (0, -1)),
    ("Q", (0.34, -0.46), (0.76, 0)),
    ("Q", (0.34, 0.46), (0, 1)),
    ("Q", (-0.34, 0.46), (-0.76, 0)),
    ("Q", (-0.34, -0.46), (0, -1)),
    ("Z",),
]]

HEART = [[
    ("M", (0, 0.98)),
    ("C", (-0.3, 0.62), (-1, 0.22), (-1, -0.36)),
    ("C", (-1, -0.76), (-0.72, -0.98), (-0.47, -0.98)),
    ("C", (-0.2, -0.98), (-0.05, -0.8), (0, -0.6)),
    ("C", (0.05, -0.8), (0.2, -0.98), (0.47, -0.98)),
    ("C", (0.72, -0.98), (1, -0.76), (1, -0.36)),
    ("C", (1, 0.22), (0.3, 0.62), (0, 0.98)),
    ("Z",),
]]

SPADE = [[
    ("M", (0, -1)),
    ("C", (0.3, -0.62), (0.98, -0.26), (0.98, 0.22)),
    ("C", (0.98, 0.58), (0.72, 0.76), (0.46, 0.76)),
    ("C", (0.27, 0.76), (0.12, 0.68), (0.05, 0.56)),
    ("C", (0.07, 0.76), (0.16, 0.9), (0.34, 1)),
    ("L", (-0.34, 1)),
    ("C", (-0.16, 0.9), (-0.07, 0.76), (-0.05, 0.56)),
    ("C", (-0.12, 0.68), (-0.27, 0.76), (-0.46, 0.76)),
    ("C", (-0.72, 0.76), (-0.98, 0.58), (-0.98, 0.22)),
    ("C", (-0.98, -0.26), (-0.3, -0.62), (0, -1)),
    ("Z",),
]]

CLUB = [
    circle(0, -0.5, 0.44),
    circle(-0.5, 0.2, 0.43),
    circle(0.5, 0.2, 0.43),
    [("M", (0, -0.3)), ("L", (0.3, 0.12)), ("L", (0, 0.3)), ("L", (-0.3, 0.12)), ("Z",)],
    [
        ("M", (-0.06, 0.1)),
        ("L", (0.06, 0.1)),
        ("C", (0.07, 0.6), (0.16, 0.88), (0.34, 1)),
        ("L", (-0.34, 1)),
        ("C", (-0.16, 0.88), (-0.07, 0.6), (-0.06, 0.1)),
        ("Z",),
    ],
]

PIPS = {"d": DIAMOND, "h": HEART, "s": SPADE, "c": CLUB}

RED = "#D3202E"
BLACK = "#161616"


def suit_colour(suit):
    return RED if suit in "dh" else BLACK


# Rank glyphs come from the outlines of a libre serif face, condensed where a glyph is too wide.

FONT_CANDIDATES = [
    "/usr/share/fonts/truetype/dejavu/DejaVuSerifCondensed-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
]


class _OutlinePen(BasePen):
    """Collects a glyph's contours in font units (y up)."""

    def __init__(self, glyph_set, dx):
        super().__init__(glyph_set)
        self.dx = dx
        self.contours = []

    def _p(self, pt):
        return (pt[0] + self.dx, pt[1])

    def _moveTo(self, pt):
        self.contours.append([("M", self._p(pt))])

    def _lineTo(self, pt):
        self.contours[-1].append(("L", self._p(pt)))

    def _qCurveToOne(self, c, pt):
        self.contours[-1].append(("Q", self._p(c), self._p(pt)))

    def _curveToOne(self, c1, c2, pt):
        self.contours[-1].append(("C", self._p(c1), self._p(c2), self._p(pt)))

    def _closePath(self):
        self.contours[-1].append(("Z",))

    _endPath = _closePath


class GlyphFont:
    def __init__(self):
        path = next(p for p in FONT_CANDIDATES if os.path.exists(p))
        self.font = TTFont(path)
        self.glyphs = self.font.getGlyphSet()
        self.cmap = self.font.getBestCmap()
        # Cap height measured from the ink of "H" (older fonts lack the OS/2 field).
        pen = _OutlinePen(self.glyphs, 0)
        self.glyphs[self.cmap[ord("H")]].draw(pen)
        self.cap_height = bounds(pen.contours)[3]

    def text(self, label, gap):
        """The outline of label in font units (y up), the glyphs set side by side by their ink,
        gap font units apart."""
        outline = []
        x = 0.0
        for ch in label:
            name = self.cmap[ord(ch)]
            pen = _OutlinePen(self.glyphs, 0)
            self.glyphs[name].draw(pen)
            x0, _, x1, _ = bounds(pen.contours)
            outline += transform(pen.contours, lambda p, d=x - x0: (p[0] + d, p[1]))
            x += (x1 - x0) + gap
        return outline

    def index(self, label, cx, baseline, cap, max_width):
        """The label as a corner index: cap height `cap`, centred on cx, sitting on `baseline`,
        squeezed horizontally to at most max_width. The first contour is the one that starts
        highest, so the drawing's start point lies at the top of the glyph."""
        units = self.text(label, gap=self.cap_height * 0.06)
        x0, _, x1, _ = bounds(units)
        sy = cap / self.cap_height
        sx = min(sy, max_width / (x1 - x0))
        mid = (x0 + x1) / 2
        outline = transform(units, lambda p: (cx + (p[0] - mid) * sx, baseline - p[1] * sy))
        outline.sort(key=lambda contour: contour[0][1][1])
        return outline


def rounded_rect_d(x, y, w, h, r):
    """Path data of a rounded rectangle (for drawings that do not need the start-point rules)."""
    return (f"M{fmt(x + r)} {fmt(y)} H{fmt(x + w - r)} A{fmt(r)} {fmt(r)} 0 0 1 {fmt(x + w)} {fmt(y + r)} "
            f"V{fmt(y + h - r)} A{fmt(r)} {fmt(r)} 0 0 1 {fmt(x + w - r)} {fmt(y + h)} "
            f"H{fmt(x + r)} A{fmt(r)} {fmt(r)} 0 0 1 {fmt(x)} {fmt(y + h - r)} "
            f"V{fmt(y + r)} A{fmt(r)} {fmt(r)} 0 0 1 {fmt(x + r)} {fmt(y)} Z")


def polar(cx, cy, r, deg):
    a = math.radians(deg)
    return cx + r * math.cos(a), cy + r * math.sin(a)
