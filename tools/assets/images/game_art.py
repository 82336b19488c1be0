"""Pictures of the gem game's scene, drawn for one screen size of the game pack. The scene is 640
units on the screen's smaller side; an image pixel is 640 / size units, so for the 480 pack a cell
of 59 units is 44 pixels and the 590-unit playfield 443 pixels."""

import math

from PIL import Image

import art
import gems
import platform_art

FONT = "DejaVu Sans"
CELLS = 10


class Sizes:
    def __init__(self, size):
        self.size = size
        self.k = size / 640.0                    # pixels per scene unit
        self.cell = int(round(59 * self.k))      # 44 for the 480 pack
        self.playfield = 590 * self.k            # 442.5
        self.board = int(round(640 * self.k))    # 480: the whole scene height
        self.cursor = int(round(75 * self.k))    # 56: a cell and its glow


def board(s):
    n = s.board
    c = art.Canvas(n, n, 2)
    ctx = c.ctx
    ctx.rectangle(0, 0, n, n)
    art.fill(ctx, "midnight")
    m = (n - s.playfield) / 2.0
    rim = m * 0.95
    # Bronze and gold rim.
    art.soft_shadow(c, lambda k: art.rounded_rect(k, 1, 3, n - 2, n - 2, rim * 1.4), 4, 0, 0,
                    (0, 0, 0, 0.8))
    art.rounded_rect(ctx, 1, 1, n - 2, n - 2, rim * 1.4)
    art.fill(ctx, art.linear(0, 0, n, n, [(0, "#FFE9A0"), (0.25, "gold"), (0.55, "amber-deep"),
                                         (0.8, "bronze"), (1, "#5A3A10")]))
    art.rounded_rect(ctx, rim * 0.35, rim * 0.35, n - rim * 0.7, n - rim * 0.7, rim * 1.1)
    art.stroke(ctx, art.rgb("#FFFFFF", 0.35), 1.2)
    art.rounded_rect(ctx, m - 2, m - 2, s.playfield + 4, s.playfield + 4, 8)
    art.fill(ctx, "#3A2608")
    # Playfield: deep glass with a checker of cells.
    art.rounded_rect(ctx, m, m, s.playfield, s.playfield, 6)
    art.fill(ctx, art.linear(0, m, 0, m + s.playfield, [(0, "#241E5A"), (1, "#14103A")]))
    cell = s.playfield / CELLS
    ctx.save()
    art.rounded_rect(ctx, m, m, s.playfield, s.playfield, 6)
    ctx.clip()
    for i in range(CELLS):
        for j in range(CELLS):
            x, y = m + i * cell, m + j * cell
            art.rounded_rect(ctx, x + 1.5, y + 1.5, cell - 3, cell - 3, 5)
            tone = art.rgb("#FFFFFF", 0.07 if (i + j) % 2 == 0 else 0.035)
            art.fill(ctx, tone)
    # Inner shadow along the top and left, light along the bottom.
    ctx.rectangle(m, m, s.playfield, 14)
    art.fill(ctx, art.linear(0, m, 0, m + 14, [(0, (0, 0, 0, 0.55)), (1, (0, 0, 0, 0))]))
    ctx.rectangle(m, m, 12, s.playfield)
    art.fill(ctx, art.linear(m, 0, m + 12, 0, [(0, (0, 0, 0, 0.45)), (1, (0, 0, 0, 0))]))
    ctx.rectangle(m, m + s.playfield - 8, s.playfield, 8)
    art.fill(ctx, art.linear(0, m + s.playfield - 8, 0, m + s.playfield,
                             [(0, art.rgb("violet", 0)), (1, art.rgb("violet", 0.35))]))
    ctx.restore()
    # Rivets at the rim's corners.
    for x in (rim * 0.5, n - rim * 0.5):
        for y in (rim * 0.5, n - rim * 0.5):
            ctx.arc(x, y, rim * 0.16, 0, 2 * math.pi)
            art.fill(ctx, art.radial(x - 1, y - 1, 0, rim * 0.18, [(0, "#FFF6D0"), (1, "bronze")]))
    return c.image().convert("RGB").convert("RGBA")


def areas(s):
    """Two cell-owner overlays: frame 0 the local player (teal), frame 1 the opponent (coral).
    Ownership is a soft tint of the owner's colour with a thin edge, quiet enough that a full board
    of owned cells stays calm and the gems' own colours stay clear. Without colour the opponent's
    cells still read: a small triangle of dots sits in each of their corners, beside the gem and
    never over it; yours are plain."""
    cell = s.cell
    c = art.Canvas(cell * 2, cell, 4)
    ctx = c.ctx
    for k, colour in enumerate(("teal", "coral")):
        x0 = k * cell + 1.5
        w = cell - 3
        art.rounded_rect(ctx, x0, 1.5, w, w, 6)
        art.fill(ctx, art.radial(x0 + w / 2, 1.5 + w / 2, w * 0.15, w * 0.72,
                                 [(0, art.rgb(colour, 0.10)), (1, art.rgb(colour, 0.24))]))
        art.rounded_rect(ctx, x0 + 0.75, 2.25, w - 1.5, w - 1.5, 5.5)
        art.stroke(ctx, art.rgb(art.shade(colour, 0.2)[:3] + (1.0,), 0.45), 1.2)
        if k == 1:
            light = art.shade(colour, 0.35)[:3] + (1.0,)
            for sx, sy in ((0, 0), (1, 0), (0, 1), (1, 1)):
                cx = x0 + (w - 5.0 if sx else 5.0)
                cy = 1.5 + (w - 5.0 if sy else 5.0)
                dx, dy = (-1 if sx else 1), (-1 if sy else 1)
                for px, py in ((0, 0), (3.2, 0), (0, 3.2)):
                    ctx.arc(cx + dx * px, cy + dy * py, 0.95, 0, 2 * math.pi)
                    art.fill(ctx, art.rgb(light, 0.6))
    return c.image()


def selection(s):
    """20 frames of the cursor, a loop: a thick ring that pulses, widest and brightest at frame 0
    (the steady look) and softest half way round. A dark line outside and inside the bright core
    keeps it readable over any gem, light or dark."""
    f = s.cursor
    c = art.Canvas(f * 5, f * 4, 4)
    ctx = c.ctx
    for k in range(20):
        cx, cy = (k % 5) * f + f / 2.0, (k // 5) * f + f / 2.0
        p = 0.5 + 0.5 * math.cos(2 * math.pi * k / 20.0)   # 1 at frame 0, 0 at frame 10
        half = s.cell * 0.5 - 1.0 + 2.6 * p
        radius = 9 + 2 * p

        def ring(x, inset=0.0):
            art.rounded_rect(x, cx - half + inset, cy - half + inset, 2 * (half - inset),
                             2 * (half - inset), radius - inset)

        ctx.save()
        ctx.rectangle((k % 5) * f, (k // 5) * f, f, f)
        ctx.clip()
        art.glow(c, ring, 2.0 + 3.5 * p, art.rgb("amber", 0.35 + 0.65 * p), line=5.0 + 5 * p)
        ring(ctx)
        art.stroke(ctx, art.rgb("midnight", 0.9), 7.5 + 1.5 * p)
        ring(ctx)
        art.stroke(ctx, art.rgb(art.mix("amber", "amber-light", p), 1.0), 4.0 + 2.2 * p)
        ring(ctx)
        art.stroke(ctx, art.rgb("#FFFFFF", 0.45 + 0.55 * p), 1.6 + 0.6 * p)
        # Corner brackets that lead the eye in, outlined like the ring.
        for sx in (-1, 1):
            for sy in (-1, 1):
                x, y = cx + sx * (half + 0.5), cy + sy * (half + 0.5)
                for colour, width in (("midnight", 4.6), ("#FFFFFF", 2.4)):
                    ctx.move_to(x, y - sy * 10)
                    ctx.line_to(x, y)
                    ctx.line_to(x - sx * 10, y)
                    ctx.set_line_cap(1)
                    ctx.set_line_join(1)
                    art.stroke(ctx, art.rgb(colour, 0.95), width)
        ctx.restore()
    return c.image()


def vanish(s):
    """8 frames of a gem's vanishing: a burst of light and sparks that spreads and fades."""
    f = s.cursor
    c = art.Canvas(f * 8, f, 4)
    ctx = c.ctx
    for k in range(8):
        t = (k + 1) / 8.0
        cx, cy = k * f + f / 2.0, f / 2.0
        ctx.save()
        ctx.rectangle(k * f, 0, f, f)
        ctx.clip()
        r = f * 0.48 * (0.35 + 0.65 * t)
        fade = (1 - t) ** 0.6
        ctx.arc(cx, cy, r, 0, 2 * math.pi)
        art.fill(ctx, art.radial(cx, cy, 0, r, [(0, art.rgb("#FFFFFF", fade)),
                                               (0.45, art.rgb("amber-light", 0.85 * fade)),
                                               (1, art.rgb("amber", 0))]))
        art.glow(c, lambda x: x.arc(cx, cy, r * 0.9, 0, 2 * math.pi), 1.5,
                 art.rgb("amber", fade), line=2.5)
        ctx.arc(cx, cy, r * 0.9, 0, 2 * math.pi)
        art.stroke(ctx, art.rgb("#FFFFFF", fade), 2.5 * (1 - t) + 0.8)
        for p in range(6):
            a = p * math.pi / 3 + k * 0.15
            d = f * 0.12 + f * 0.3 * t
            gems.sparkle(ctx, cx + d * math.cos(a), cy + d * math.sin(a), f * 0.14 * (1 - t * 0.7))
        ctx.restore()
    return c.image()


def arrows(s):
    """Four direction arrows in a 2 x 2 grid, frame = direction: right, down, left, up. A dark
    outline round a light core, so an arrow reads above any gem."""
    cell = s.cell
    c = art.Canvas(cell * 2, cell * 2, 4)
    ctx = c.ctx
    shape = [(-14, -6), (2, -6), (2, -13), (16, 0), (2, 13), (2, 6), (-14, 6)]
    for k, angle in enumerate((0, math.pi / 2, math.pi, -math.pi / 2)):
        cx, cy = (k % 2) * cell + cell / 2.0, (k // 2) * cell + cell / 2.0
        pts = [(cx + x * math.cos(angle) - y * math.sin(angle), cy + x * math.sin(angle) + y * math.cos(angle))
               for x, y in shape]
        art.soft_shadow(c, lambda x: art.polygon(x, pts), 2.0, 0, 1.0, (0, 0, 0, 0.8), line=4.0)
        ctx.set_line_join(1)
        art.polygon(ctx, pts)
        art.stroke(ctx, art.rgb("midnight", 1.0), 5.0)
        art.polygon(ctx, pts)
        art.fill(ctx, art.linear(cx, cy - 12, cx, cy + 12, [(0, "#FFFFFF"), (0.55, "#FFF3C8"),
                                                             (1, "amber-light")]), preserve=True)
        art.stroke(ctx, art.rgb("#FFFFFF", 0.9), 1.0)
    return c.image()


def combo(s):
    w, h = int(round(340 * s.k)), int(round(120 * s.k))
    c = art.Canvas(w, h)
    ctx = c.ctx

    def word(x):
        x.save()
        x.translate(w / 2.0, h / 2.0)
        x.rotate(-0.06)
        art.text_path(x, "COMBO!", FONT, h * 0.56, 0, h * 0.2)
        x.restore()

    art.glow(c, word, 6, art.rgb("coral", 0.9))
    word(ctx)
    art.stroke(ctx, "midnight", 9, preserve=True)
    ctx.new_path()
    word(ctx)
    art.stroke(ctx, "#FFFFFF", 4, preserve=True)
    ctx.new_path()
    word(ctx)
    art.fill(ctx, art.linear(0, h * 0.2, 0, h * 0.8, [(0, "#FFF6C9"), (0.45, "gold"), (0.55, "amber"),
                                                     (1, "coral")]))
    gems.sparkle(ctx, w * 0.12, h * 0.25, h * 0.14)
    gems.sparkle(ctx, w * 0.9, h * 0.72, h * 0.11)
    return c.image()


def loading(size):
    return platform_art.spinner(size)  # the one spinner of the product, as loading.png


def black():
    return Image.new("RGBA", (8, 8), (0, 0, 0, 255))


# ---------------------------------------------------------------------------------------------
# Match screen: the player bars and the turn timer (sizes in pixels of the 800 x 480 design)

# The name plate at the sizes the match screen shows it (assets/minigame/minigame.xml).
PLAYER_BAR = {"landscape": (280, 88), "portrait": (216, 88)}


def player_bar(orientation="landscape"):
    """The match screen's name plate, drawn at the size it is shown so its corners keep their
    round. The top highlight runs inside the rim, round the corners, so it has no ends to show."""
    w, h = PLAYER_BAR[orientation]
    c = art.Canvas(w, h)
    ctx = c.ctx
    r = 16
    art.soft_shadow(c, lambda k: art.rounded_rect(k, 3, 4, w - 6, h - 7, r), 3, 0, 2, (0, 0, 0, 0.6))
    art.rounded_rect(ctx, 3, 3, w - 6, h - 8, r)
    art.fill(ctx, art.linear(0, 0, 0, h, [(0, art.rgb("panel-raised", 0.96)), (1, art.rgb("panel", 0.96))]),
             preserve=True)
    art.stroke(ctx, "panel-edge", 2)
    art.rounded_rect(ctx, 5, 5, w - 10, h - 12, r - 2)
    art.stroke(ctx, art.linear(0, 5, 0, h - 7, [(0, art.rgb("#FFFFFF", 0.3)), (0.35, art.rgb("#FFFFFF", 0.0)),
                                              (1, art.rgb("#FFFFFF", 0.0))]), 1)
    return c.image()


def bar_label(kind, size=20, colour="teal"):
    """The small sign before a player's bar: "time" an amber hourglass before the turn timer,
    "score" a gem in the colour of the player's score bar before it."""
    c = art.Canvas(size, size, 4)
    ctx = c.ctx
    s = float(size)
    if kind == "time":
        def shape(k):
            art.polygon(k, [(s * 0.2, s * 0.1), (s * 0.8, s * 0.1), (s * 0.54, s * 0.5), (s * 0.8, s * 0.9),
                            (s * 0.2, s * 0.9), (s * 0.46, s * 0.5)])
        colour = "amber"
    else:
        def shape(k):
            art.polygon(k, [(s * 0.5, s * 0.08), (s * 0.9, s * 0.38), (s * 0.5, s * 0.92), (s * 0.1, s * 0.38)])
    art.soft_shadow(c, shape, 1.0, 0, 1, (0, 0, 0, 0.6))
    shape(ctx)
    art.fill(ctx, art.linear(0, 0, 0, s, [(0, art.shade(colour, 0.45)), (0.5, colour), (1, art.shade(colour, -0.3))]),
             preserve=True)
    art.stroke(ctx, "midnight", 1.2)
    if kind == "time":
        ctx.move_to(s * 0.14, s * 0.1)
        ctx.line_to(s * 0.86, s * 0.1)
        ctx.move_to(s * 0.14, s * 0.9)
        ctx.line_to(s * 0.86, s * 0.9)
        art.stroke(ctx, "moon", 1.6)
    else:
        ctx.move_to(s * 0.1, s * 0.38)
        ctx.line_to(s * 0.9, s * 0.38)
        art.stroke(ctx, art.rgb("#FFFFFF", 0.6), 1)
    return c.image()


def bar(kind, w=160, h=16):
    c = art.Canvas(w, h)
    ctx = c.ctx
    r = h / 2.0 - 1
    if kind == "track":
        art.rounded_rect(ctx, 1, 1, w - 2, h - 2, r)
        art.fill(ctx, art.rgb("midnight", 0.85), preserve=True)
        art.stroke(ctx, art.rgb("panel-edge", 0.9), 1.2)
        ctx.rectangle(2, 2, w - 4, 3)
        art.fill(ctx, (0, 0, 0, 0.35))
        return c.image()
    colour, deep = {"timer": ("amber", "amber-deep"), "local": ("teal", "teal-deep"),
                    "opponent": ("coral", "coral-deep"), "highlight": ("#FFFFFF", "mist")}[kind]
    art.rounded_rect(ctx, 2, 2, w - 4, h - 4, r - 1)
    art.fill(ctx, art.linear(0, 2, 0, h - 2, [(0, art.shade(colour, 0.45)), (0.5, colour), (1, deep)]))
    art.rounded_rect(ctx, 5, 3, w - 10, (h - 4) * 0.4, 2)
    art.fill(ctx, art.rgb("#FFFFFF", 0.4))
    return c.image()


def turn_icons(size=40):
    """Four frames: 0 it is this player's turn, 1 waiting, 2 seat of bar set 1, 3 of bar set 2."""
    c = art.Canvas(size * 4, size, 4)
    ctx = c.ctx
    for k in range(4):
        cx, cy, r = k * size + size / 2.0, size / 2.0, size * 0.42
        colour = ("amber", "slate", "teal", "coral")[k]
        art.soft_shadow(c, lambda x: x.arc(cx, cy + 1.5, r, 0, 2 * math.pi), 1.5, 0, 0, (0, 0, 0, 0.6))
        ctx.arc(cx, cy, r, 0, 2 * math.pi)
        art.fill(ctx, art.linear(0, cy - r, 0, cy + r, [(0, art.shade(colour, 0.35)), (1, art.shade(colour, -0.3))]),
                 preserve=True)
        art.stroke(ctx, "midnight", 1.5)
        if k == 0:
            art.polygon(ctx, [(cx - r * 0.3, cy - r * 0.45), (cx + r * 0.5, cy), (cx - r * 0.3, cy + r * 0.45)])
            art.fill(ctx, "midnight")
        elif k == 1:
            # an hourglass
            art.polygon(ctx, [(cx - r * 0.4, cy - r * 0.5), (cx + r * 0.4, cy - r * 0.5), (cx, cy),
                              (cx + r * 0.4, cy + r * 0.5), (cx - r * 0.4, cy + r * 0.5), (cx, cy)])
            art.fill(ctx, "moon")
        else:
            art.text_path(ctx, str(k - 1), FONT, r * 1.15, cx, cy + r * 0.42)
            art.fill(ctx, "midnight")
    return c.image()


def turn_timer(size=64, frames=12):
    """A clock face in 12 frames, its coloured part running down from full to empty."""
    c = art.Canvas(size * frames, size, 3)
    ctx = c.ctx
    for k in range(frames):
        cx, cy, r = k * size + size / 2.0, size / 2.0, size * 0.4
        left = 1 - k / float(frames)
        art.soft_shadow(c, lambda x: x.arc(cx, cy + 2, r + 4, 0, 2 * math.pi), 2, 0, 0, (0, 0, 0, 0.6))
        ctx.arc(cx, cy, r + 4, 0, 2 * math.pi)
        art.fill(ctx, "midnight", preserve=True)
        art.stroke(ctx, "panel-edge", 2)
        colour = "amber" if left > 0.25 else "coral"
        ctx.move_to(cx, cy)
        ctx.arc(cx, cy, r, -math.pi / 2, -math.pi / 2 + 2 * math.pi * left)
        ctx.close_path()
        art.fill(ctx, art.radial(cx, cy, 0, r, [(0, art.shade(colour, 0.3)), (1, colour)]))
        for t in range(12):
            a = t * math.pi / 6
            ctx.move_to(cx + (r - 4) * math.cos(a), cy + (r - 4) * math.sin(a))
            ctx.line_to(cx + r * math.cos(a), cy + r * math.sin(a))
            art.stroke(ctx, art.rgb("#FFFFFF", 0.6), 1.5)
        ctx.arc(cx, cy, 3, 0, 2 * math.pi)
        art.fill(ctx, "moon")
    return c.image()
