"""The mini-game result screen's pictures (assets/STYLE.md): the chest that opens the screen, the
flash that bursts behind the banner, and the three banners (won, lost, tie). The banners carry no
words, since the notice line says the result in the player's language: a gold crown on a violet
ribbon for a win, a cracked gem on a slate ribbon for a loss, two joined rings on a teal ribbon for a
tie. Drawn at the pixel sizes the result layouts give them."""

import math

import art

CHEST = (220, 180)
FLASH = 420
BANNER = (360, 220)


def chest():
    """A closed treasure chest: a bronze body with gold bands and a glowing lock."""
    w, h = CHEST
    c = art.Canvas(w, h)
    ctx = c.ctx
    bx, by, bw, bh = w * 0.08, h * 0.38, w * 0.84, h * 0.52
    art.soft_shadow(c, lambda k: art.rounded_rect(k, bx, by + 4, bw, bh, 10), 5, 0, 3, (0, 0, 0, 0.6))
    # The lid: a rounded arch over the body.
    ctx.move_to(bx, by + 2)
    ctx.curve_to(bx, h * 0.06, bx + bw, h * 0.06, bx + bw, by + 2)
    ctx.close_path()
    art.fill(ctx, art.linear(0, h * 0.06, 0, by, [(0, art.shade("bronze", 0.35)), (1, "bronze")]),
             preserve=True)
    art.stroke(ctx, art.shade("bronze", -0.5), 2)
    art.rounded_rect(ctx, bx, by, bw, bh, 10)
    art.fill(ctx, art.linear(0, by, 0, by + bh, [(0, "bronze"), (1, art.shade("bronze", -0.45))]),
             preserve=True)
    art.stroke(ctx, art.shade("bronze", -0.5), 2)
    # Gold bands over lid and body.
    for fx in (0.22, 0.78):
        x = bx + bw * fx - 9
        ctx.rectangle(x, h * 0.13, 18, by + bh - h * 0.13)
        art.fill(ctx, art.linear(x, 0, x + 18, 0, [(0, art.shade("gold", -0.3)), (0.5, "gold"),
                                                 (1, art.shade("gold", -0.3))]))
    ctx.rectangle(bx, by - 5, bw, 10)
    art.fill(ctx, art.linear(0, by - 5, 0, by + 5, [(0, "amber-light"), (1, "amber-deep")]))
    # The lock with its glow.
    cx, cy = w / 2.0, by + bh * 0.3
    art.glow(c, lambda k: k.arc(cx, cy, 16, 0, 2 * math.pi), 6, art.rgb("amber-light", 0.8))
    art.rounded_rect(ctx, cx - 15, cy - 17, 30, 34, 6)
    art.fill(ctx, art.linear(0, cy - 17, 0, cy + 17, [(0, "amber-light"), (1, "amber-deep")]),
             preserve=True)
    art.stroke(ctx, art.shade("amber-deep", -0.4), 1.5)
    ctx.arc(cx, cy - 3, 4.5, 0, 2 * math.pi)
    ctx.move_to(cx - 2.5, cy)
    ctx.line_to(cx + 2.5, cy)
    ctx.line_to(cx + 1.5, cy + 10)
    ctx.line_to(cx - 1.5, cy + 10)
    ctx.close_path()
    art.fill(ctx, "midnight")
    return c.image()


def flash():
    """A white-gold burst of rays fading out from the middle."""
    s = FLASH
    c = art.Canvas(s, s, 2)
    ctx = c.ctx
    cx = cy = s / 2.0
    rays = 16
    for i in range(rays):
        a = 2 * math.pi * i / rays
        ctx.move_to(cx, cy)
        ctx.arc(cx, cy, s * 0.5, a - 0.07, a + 0.07)
        ctx.close_path()
    art.fill(ctx, art.radial(cx, cy, 0, s * 0.5, [(0, art.rgb("#FFFFFF", 0.9)),
                                                  (0.5, art.rgb("amber-light", 0.45)),
                                                  (1, art.rgb("amber-light", 0.0))]))
    ctx.arc(cx, cy, s * 0.5, 0, 2 * math.pi)
    art.fill(ctx, art.radial(cx, cy, 0, s * 0.42, [(0, art.rgb("#FFFFFF", 0.85)),
                                                   (0.35, art.rgb("gold", 0.35)),
                                                   (1, art.rgb("gold", 0.0))]))
    return c.image()


# How many of the ribbon's three stars each result earns: the others are empty grey sockets.
STARS = {"win": 3, "tie": 1, "lose": 0}


def _star(ctx, cx, sy, rh, earned):
    art.polygon(ctx, art.star(cx, sy, rh * 0.3, rh * 0.13))
    if not earned:
        # An empty socket: a dark inset star with a faint lower rim, so it reads as not won.
        art.fill(ctx, art.linear(0, sy - rh * 0.3, 0, sy + rh * 0.3,
                                 [(0, art.rgb("midnight", 0.75)), (1, art.rgb("slate-deep", 0.8))]),
                 preserve=True)
        art.stroke(ctx, art.rgb("slate-text", 0.7), 1.5)
        return
    art.fill(ctx, art.radial(cx, sy, 0, rh * 0.32, [(0, "#FFFBE0"), (0.45, "gold"), (1, "amber-deep")],
                             fx=cx - rh * 0.06, fy=sy - rh * 0.1), preserve=True)
    art.stroke(ctx, art.shade("amber-deep", -0.45), 1.5)
    ctx.arc(cx - rh * 0.05, sy - rh * 0.08, rh * 0.05, 0, 2 * math.pi)
    art.fill(ctx, art.rgb("#FFFFFF", 0.85))


def _ribbon(c, colour, stars):
    w, h = BANNER
    ctx = c.ctx
    y, rh = h * 0.58, h * 0.28
    # The folded tails behind the ribbon.
    for side in (-1, 1):
        x0 = w / 2.0 + side * w * 0.36
        x1 = w / 2.0 + side * w * 0.49
        art.polygon(ctx, [(x0, y + rh * 0.2), (x1, y + rh * 0.2), (x1 - side * w * 0.04, y + rh * 0.7),
                          (x1, y + rh * 1.2), (x0, y + rh * 1.2)])
        art.fill(ctx, art.linear(0, y + rh * 0.2, 0, y + rh * 1.2,
                                 [(0, art.shade(colour, 0.05)), (0.45, art.shade(colour, -0.3)),
                                  (1, art.shade(colour, -0.55))]), preserve=True)
        art.stroke(ctx, art.shade(colour, -0.65), 1.5)
        # The fold where the tail turns under the ribbon, in shadow.
        art.polygon(ctx, [(x0, y + rh * 0.2), (x0 + side * w * 0.035, y + rh * 0.2),
                          (x0 + side * w * 0.035, y + rh * 1.2), (x0, y + rh * 1.2)])
        art.fill(ctx, art.rgb("midnight", 0.45))
        # A sheen along the tail's upper edge.
        ctx.move_to(x0 + side * w * 0.04, y + rh * 0.27)
        ctx.line_to(x1 - side * w * 0.01, y + rh * 0.27)
        art.stroke(ctx, art.rgb("#FFFFFF", 0.25), 1.5)
    art.soft_shadow(c, lambda k: art.rounded_rect(k, w * 0.1, y, w * 0.8, rh, 6), 4, 0, 3,
                    (0, 0, 0, 0.6))
    art.rounded_rect(ctx, w * 0.1, y, w * 0.8, rh, 6)
    art.fill(ctx, art.linear(0, y, 0, y + rh, [(0, art.shade(colour, 0.3)), (0.5, colour),
                                               (1, art.shade(colour, -0.3))]), preserve=True)
    art.stroke(ctx, art.shade(colour, -0.55), 2)
    # The earned stars fill from the middle out: one is the middle star, three are all.
    earned = {0: (), 1: (1,), 2: (0, 2), 3: (0, 1, 2)}[stars]
    for k in range(3):
        _star(ctx, w / 2.0 + (k - 1) * w * 0.18, y + rh / 2.0, rh, k in earned)


def _crown(ctx, w, h):
    cx, top, bottom = w / 2.0, h * 0.08, h * 0.52
    half = w * 0.2
    points = [(cx - half, bottom), (cx - half * 1.1, top + h * 0.12), (cx - half * 0.5, top + h * 0.24),
              (cx, top), (cx + half * 0.5, top + h * 0.24), (cx + half * 1.1, top + h * 0.12),
              (cx + half, bottom)]
    art.polygon(ctx, points)
    art.fill(ctx, art.linear(0, top, 0, bottom, [(0, "#FFF6C8"), (0.3, "amber-light"), (0.6, "gold"),
                                                 (1, "amber-deep")]), preserve=True)
    art.stroke(ctx, art.shade("amber-deep", -0.45), 2.5)
    # Gloss: a light band over the upper half of the crown, clipped to its outline.
    ctx.save()
    art.polygon(ctx, points)
    ctx.clip()
    ctx.move_to(cx - half * 1.2, top + h * 0.2)
    ctx.curve_to(cx - half * 0.4, top + h * 0.3, cx + half * 0.4, top + h * 0.3, cx + half * 1.2, top + h * 0.2)
    ctx.line_to(cx + half * 1.2, top - h * 0.05)
    ctx.line_to(cx - half * 1.2, top - h * 0.05)
    ctx.close_path()
    art.fill(ctx, art.linear(0, top, 0, top + h * 0.3, [(0, art.rgb("#FFFFFF", 0.55)), (1, art.rgb("#FFFFFF", 0.05))]))
    ctx.restore()
    # The band the jewels sit on, with its own rim light and shadow.
    band = h * 0.1
    art.rounded_rect(ctx, cx - half, bottom - band * 1.5, 2 * half, band, band * 0.35)
    art.fill(ctx, art.linear(0, bottom - band * 1.5, 0, bottom - band * 0.5,
                             [(0, "#FFE9A0"), (0.5, "amber"), (1, art.shade("amber-deep", -0.25))]), preserve=True)
    art.stroke(ctx, art.shade("amber-deep", -0.45), 1.5)
    # A ball on each point.
    for px, py in (points[1], points[3], points[5]):
        r = h * 0.03
        ctx.arc(px, py, r, 0, 2 * math.pi)
        art.fill(ctx, art.radial(px, py, 0, r, [(0, "#FFFFFF"), (0.4, "amber-light"), (1, "amber-deep")],
                                 fx=px - r * 0.35, fy=py - r * 0.4), preserve=True)
        art.stroke(ctx, art.shade("amber-deep", -0.45), 1)
    # Cut jewels: a deep colour lit from the upper left, with a bright glint.
    for fx, colour in ((-0.55, "coral"), (0.0, "teal"), (0.55, "violet")):
        jx, jy, r = cx + half * fx, bottom - band, h * 0.05
        art.polygon(ctx, art.regular(jx, jy, r, 6, 0, ry=r * 0.8))
        art.fill(ctx, art.radial(jx, jy, 0, r * 1.1, [(0, art.shade(colour, 0.45)), (0.55, colour),
                                                       (1, art.shade(colour, -0.45))],
                                 fx=jx - r * 0.35, fy=jy - r * 0.35), preserve=True)
        art.stroke(ctx, art.shade(colour, -0.6), 1.2)
        ctx.arc(jx - r * 0.35, jy - r * 0.3, r * 0.22, 0, 2 * math.pi)
        art.fill(ctx, art.rgb("#FFFFFF", 0.9))


def _cracked_gem(ctx, w, h):
    cx, cy, r = w / 2.0, h * 0.3, h * 0.24
    art.polygon(ctx, art.regular(cx, cy, r, 6))
    art.fill(ctx, art.linear(0, cy - r, 0, cy + r, [(0, art.shade("slate", 0.3)), (1, "slate-deep")]),
             preserve=True)
    art.stroke(ctx, "slate-text", 2)
    ctx.move_to(cx - r * 0.1, cy - r)
    for dx, dy in ((0.15, -0.45), (-0.2, -0.05), (0.2, 0.35), (-0.05, 0.95)):
        ctx.line_to(cx + r * dx, cy + r * dy)
    art.stroke(ctx, "midnight", 4)


def _rings(ctx, w, h):
    cy, r = h * 0.3, h * 0.17
    for dx, colour in ((-0.55, "amber"), (0.55, "teal")):
        ctx.new_sub_path()
        ctx.arc(w / 2.0 + r * dx * 1.5, cy, r, 0, 2 * math.pi)
        art.stroke(ctx, colour, h * 0.06)


def banner(kind):
    """The result's banner: "win", "lose" or "tie"."""
    w, h = BANNER
    c = art.Canvas(w, h)
    ctx = c.ctx
    art.glow(c, lambda k: k.arc(w / 2.0, h * 0.32, h * 0.26, 0, 2 * math.pi), 10,
             art.rgb({"win": "gold", "lose": "slate", "tie": "teal"}[kind], 0.6))
    {"win": _crown, "lose": _cracked_gem, "tie": _rings}[kind](ctx, w, h)
    _ribbon(c, {"win": "violet", "lose": "slate", "tie": "teal-deep"}[kind], STARS[kind])
    return c.image()
