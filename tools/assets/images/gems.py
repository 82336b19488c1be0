"""The five gems. Each has its own outline as well as its own colour, so that a player who cannot
tell the colours apart still tells the gems apart: 0 ruby heart, 1 topaz trillion
(triangle), 2 emerald star, 3 sapphire brilliant (round), 4 amethyst lozenge (tall diamond).
"""

import math

from PIL import Image

import art

# Base, light and deep tone of each gem.
GEMS = [
    ("ruby", "#E01F35", "#FF6F7C", "#6E0716"),
    ("topaz", "#FFC61A", "#FFF3A6", "#A86A00"),
    ("emerald", "#22C25A", "#9BF5B5", "#0A5C2A"),
    ("sapphire", "#2F7BFF", "#A8CCFF", "#0D2F8C"),
    ("amethyst", "#A24DEB", "#E2B8FF", "#4A1680"),
]

LIGHT = (-0.55, -0.83)  # direction the light comes from (towards top left)
BRILLIANT = 0.8  # radius of the round brilliant, in half cells


def outline(index, cx, cy, r):
    """The gem's silhouette as a list of points, r being half a cell. The sizes even out how much
    of the cell each gem covers: the trillion is drawn larger and the brilliant smaller, so that no
    gem reads as the small one."""
    if index == 0:
        return heart(cx, cy, r)
    if index == 1:
        size = r * 1.18
        pts = art.regular(cx, cy + size * 0.25, size, 3)
        return _chamfer(pts, r * 0.18)
    if index == 2:
        return art.star(cx, cy + r * 0.05, r * 0.97, r * 0.52, 5)
    if index == 3:
        return art.regular(cx, cy, r * BRILLIANT, 16, -math.pi / 2 + math.pi / 16)
    return art.regular(cx, cy, r * 0.78, 4, -math.pi / 2, r * 0.95)


def heart(cx, cy, r, steps=40):
    """A heart-cut outline: two lobes above, a point below (the classic curve, scaled)."""
    points = []
    for k in range(steps):
        t = 2 * math.pi * k / steps
        x = 16 * math.sin(t) ** 3
        y = 13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)
        points.append((cx + x / 17.0 * r * 0.95, cy - y / 17.0 * r * 0.95 - r * 0.08))
    return points


def _chamfer(points, cut):
    out = []
    n = len(points)
    for k in range(n):
        p, prev, nxt = points[k], points[k - 1], points[(k + 1) % n]
        for q in (prev, nxt):
            d = math.hypot(q[0] - p[0], q[1] - p[1])
            out.append((p[0] + (q[0] - p[0]) * cut / d, p[1] + (q[1] - p[1]) * cut / d))
    return out


def _centroid(points):
    return (sum(p[0] for p in points) / len(points), sum(p[1] for p in points) / len(points))


def draw_gem(canvas, index, cx, cy, r, look="normal"):
    ctx = canvas.ctx
    _, base, light, deep = GEMS[index]
    if look == "selected":
        r *= 1.1  # lifted towards the player
    if look == "falling":
        r *= 0.92  # a little lower in the cell, leaving room for the streaks
        cy += r * 0.08
    pts = outline(index, cx, cy, r)
    if index == 3:
        pts = art.regular(cx, cy, r * BRILLIANT, 48)
    centre = _centroid(outline(index, cx, cy, r))
    if index == 2:
        centre = (cx, cy + r * 0.05)

    if look == "falling":
        # Speed streaks above the gem in its light tone, as if it is still moving down.
        crown = min(y for _, y in pts)
        for k, dx in enumerate((-0.3, 0.0, 0.3)):
            x = centre[0] + r * dx
            top, bottom = crown - r * (0.36 if k == 1 else 0.24), crown + r * 0.3
            ctx.move_to(x, top)
            ctx.line_to(x, bottom)
            art.stroke(ctx, art.linear(x, top, x, bottom, [(0, art.rgb(light, 0.0)),
                                                          (1, art.rgb(light, 0.55))]),
                       max(1.0, r * 0.07))
    if look == "selected":
        # A halo of the gem's light tone fills the cell behind it as a soft rounded tile, out to
        # the corners, and a wide white glow hugs the outline: the chosen gem is lit from behind.
        half = r / 1.1 / 0.98
        art.rounded_rect(ctx, cx - half + 0.5, cy - half + 0.5, 2 * half - 1, 2 * half - 1,
                         half * 0.35)
        art.fill(ctx, art.radial(cx, cy, r * 0.3, half * 1.42,
                                 [(0, art.rgb(light, 0.95)), (0.55, art.rgb(light, 0.7)),
                                  (1, art.rgb(light, 0.2))]))
        art.glow(canvas, lambda c: art.polygon(c, pts), r * 0.22, art.rgb("#FFFFFF", 1.0),
                 line=r * 0.34)
        art.glow(canvas, lambda c: art.polygon(c, pts), r * 0.08, art.rgb(light, 1.0),
                 line=r * 0.2)
    art.soft_shadow(canvas, lambda c: art.polygon(c, pts), r * 0.06, 0, r * 0.08,
                    (0, 0, 0, 0.6))

    # Body and facets: a ring of facets between the outline and an inner table.
    facet_pts = pts
    if index == 3:
        facet_pts = art.regular(cx, cy, r * BRILLIANT, 16, -math.pi / 2 + math.pi / 16)
    elif index == 0:
        facet_pts = pts[::4]
    table_scale = 0.52 if index != 2 else 0.42
    tcx, tcy = centre[0] - r * 0.04, centre[1] - r * 0.05
    table = [(tcx + (x - centre[0]) * table_scale, tcy + (y - centre[1]) * table_scale)
             for x, y in facet_pts]
    ctx.save()
    art.polygon(ctx, pts)
    ctx.clip()
    art.polygon(ctx, pts)
    art.fill(ctx, art.radial(cx - r * 0.3, cy - r * 0.3, 0, r * 1.4,
                             [(0, art.shade(base, 0.25)), (0.6, base), (1, deep)]))
    n = len(facet_pts)
    for k in range(n):
        a, b = facet_pts[k], facet_pts[(k + 1) % n]
        mx, my = (a[0] + b[0]) / 2 - centre[0], (a[1] + b[1]) / 2 - centre[1]
        d = math.hypot(mx, my) or 1.0
        facing = -(mx * LIGHT[0] + my * LIGHT[1]) / d  # 1 towards the light, -1 away
        tone = art.shade(base, 0.45 * facing) if facing > 0 else art.shade(base, 0.55 * facing)
        quad = [a, b, table[(k + 1) % n], table[k]]
        art.polygon(ctx, quad)
        art.fill(ctx, art.linear(a[0], a[1], table[k][0], table[k][1],
                                 [(0, art.shade(tone, -0.12)), (1, art.shade(tone, 0.1))]))
    if index == 3:
        # Brilliant cut: a star of kite facets on the round body.
        for k in range(8):
            ang = -math.pi / 2 + k * math.pi / 4
            p = (cx + r * BRILLIANT * math.cos(ang), cy + r * BRILLIANT * math.sin(ang))
            art.polygon(ctx, [p, table[(2 * k) % n], (cx, cy), table[(2 * k + 1) % n]])
            art.fill(ctx, art.rgb("#FFFFFF", 0.06 if k % 2 else 0.0))
    # Table: bright, with a soft gradient from the light.
    art.polygon(ctx, table)
    art.fill(ctx, art.linear(tcx - r * 0.4, tcy - r * 0.4, tcx + r * 0.4, tcy + r * 0.4,
                             [(0, light), (0.55, art.shade(base, 0.3)), (1, base)]))
    # Facet edges, faint.
    for k in range(n):
        ctx.move_to(*facet_pts[k])
        ctx.line_to(*table[k])
    art.polygon(ctx, table)
    art.stroke(ctx, art.rgb("#FFFFFF", 0.22), max(0.6, r * 0.035))
    ctx.restore()

    # Rim: dark outside edge for the silhouette, a thin light line inside it.
    art.polygon(ctx, pts)
    art.stroke(ctx, art.rgb(deep, 0.95), max(1.0, r * 0.075))
    inner = [(centre[0] + (x - centre[0]) * 0.9, centre[1] + (y - centre[1]) * 0.9) for x, y in pts]
    art.polygon(ctx, inner)
    art.stroke(ctx, art.rgb("#FFFFFF", 0.25), max(0.5, r * 0.03))

    # Gloss and sparkle.
    ctx.save()
    art.polygon(ctx, pts)
    ctx.clip()
    ctx.save()
    ctx.translate(cx - r * 0.28, cy - r * 0.42)
    ctx.scale(1.0, 0.55)
    ctx.arc(0, 0, r * 0.42, 0, 2 * math.pi)
    ctx.restore()
    art.fill(ctx, art.radial(cx - r * 0.28, cy - r * 0.42, 0, r * 0.42,
                             [(0, art.rgb("#FFFFFF", 0.75)), (1, art.rgb("#FFFFFF", 0.0))]))
    ctx.restore()
    if look == "selected":
        # Rim light: a bright line all round, so the chosen gem stands out of its neighbours.
        art.polygon(ctx, pts)
        art.stroke(ctx, art.rgb("#FFFFFF", 0.9), max(1.0, r * 0.08))
    if look == "falling":
        # Motion sheen: a soft vertical band of light drawn down through the body.
        ctx.save()
        art.polygon(ctx, pts)
        ctx.clip()
        ctx.rectangle(cx - r, cy - r, 2 * r, 2 * r)
        art.fill(ctx, art.linear(cx - r, 0, cx + r, 0,
                                 [(0, art.rgb("#FFFFFF", 0.0)), (0.3, art.rgb("#FFFFFF", 0.0)),
                                  (0.45, art.rgb("#FFFFFF", 0.22)), (0.55, art.rgb("#FFFFFF", 0.22)),
                                  (0.7, art.rgb("#FFFFFF", 0.0)), (1, art.rgb("#FFFFFF", 0.0))]))
        ctx.restore()
    sparkle(ctx, tcx - r * 0.22, tcy - r * 0.2, r * (0.34 if look == "selected" else 0.24))
    if look == "selected":
        sparkle(ctx, cx + r * 0.42, cy + r * 0.3, r * 0.18)


def sparkle(ctx, x, y, size):
    pts = art.star(x, y, size, size * 0.16, 4, 0)
    art.polygon(ctx, pts)
    art.fill(ctx, art.radial(x, y, 0, size, [(0, art.rgb("#FFFFFF", 1.0)),
                                            (1, art.rgb("#FFFFFF", 0.5))]))
    ctx.arc(x, y, size * 0.25, 0, 2 * math.pi)
    art.fill(ctx, art.rgb("#FFFFFF", 1.0))


def strip(cell, look="normal"):
    """The five gems side by side, one per cell: the game's 5 x 1 frame grid."""
    if look == "selected":
        # The selected look's halo fills its cell: each gem is drawn alone, so no glow spills
        # into the next frame.
        out = Image.new("RGBA", (cell * 5, cell), (0, 0, 0, 0))
        for k in range(5):
            one = art.Canvas(cell, cell, 4)
            draw_gem(one, k, cell / 2.0, cell / 2.0, cell / 2.0 * 0.98, look)
            out.paste(one.image(), (cell * k, 0))
        return out
    canvas = art.Canvas(cell * 5, cell, 4)
    for k in range(5):
        draw_gem(canvas, k, cell * k + cell / 2.0, cell / 2.0, cell / 2.0 * 0.98, look)
    return canvas.image()

