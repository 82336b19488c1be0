"""Platform pictures: the Kivoplay logo animation, the title, the backgrounds, the widget skins
(buttons, panels, frames, rows, scroll bar, toasts, dialogs), the loading image, the icon set and
the achievement icons. Sizes are pixels of the 800 x 480 design (assets/STYLE.md)."""

import math

import numpy
from PIL import Image, ImageFilter

import art
import gems

FONT = "DejaVu Sans"
LOGO_SIZE = (400, 240)


# ---------------------------------------------------------------------------------------------
# Backgrounds

def background(width, height, seed):
    c = art.Canvas(width, height, 2)
    ctx = c.ctx
    ctx.rectangle(0, 0, width, height)
    art.fill(ctx, art.linear(0, 0, 0, height, [(0, "indigo"), (0.55, "night"), (1, "midnight")]))
    # A wide violet glow behind where the title sits, and a teal one low on the other side.
    big = max(width, height)
    ctx.rectangle(0, 0, width, height)
    art.fill(ctx, art.radial(width * 0.5, height * 0.36, 0, big * 0.62,
                             [(0, art.rgb("violet", 0.55)), (1, art.rgb("violet", 0))]))
    ctx.rectangle(0, 0, width, height)
    art.fill(ctx, art.radial(width * 0.85, height * 0.95, 0, big * 0.5,
                             [(0, art.rgb("teal", 0.22)), (1, art.rgb("teal", 0))]))
    # Rays from above.
    ctx.save()
    for k in range(7):
        ang = math.radians(62 + k * 9)
        x0 = width * 0.5
        ctx.move_to(x0, -height * 0.15)
        ctx.line_to(x0 + math.cos(ang - 0.035) * big * 2, -height * 0.15 + math.sin(ang - 0.035) * big * 2)
        ctx.line_to(x0 + math.cos(ang + 0.035) * big * 2, -height * 0.15 + math.sin(ang + 0.035) * big * 2)
        ctx.close_path()
        art.fill(ctx, art.linear(0, 0, 0, height, [(0, art.rgb("#FFFFFF", 0.07)),
                                                  (0.8, art.rgb("#FFFFFF", 0))]))
    ctx.restore()
    # A faint lattice of cells, the board's own pattern, fading downwards.
    step = 48
    for gx in range(-1, width // step + 2):
        for gy in range(-1, height // step + 2):
            x, y = gx * step + (step // 2 if gy % 2 else 0), gy * step
            art.rounded_rect(ctx, x + 4, y + 4, step - 8, step - 8, 8)
            a = 0.05 * (1 - y / float(height))
            if a > 0:
                art.stroke(ctx, art.rgb("moon", a), 1.0)
    img = c.image()
    # Bokeh lights and a few sleepy gems, blurred out of focus.
    rng = numpy.random.default_rng(seed)
    bokeh = art.Canvas(width, height, 1)
    for _ in range(46):
        x, y = rng.uniform(0, width), rng.uniform(0, height)
        r = rng.uniform(3, 22)
        colour = ["amber", "teal", "violet", "coral", "moon"][int(rng.integers(0, 5))]
        bokeh.ctx.arc(x, y, r, 0, 2 * math.pi)
        art.fill(bokeh.ctx, art.radial(x, y, 0, r, [(0, art.rgb(colour, rng.uniform(0.12, 0.3))),
                                                     (0.8, art.rgb(colour, 0.1)),
                                                     (1, art.rgb(colour, 0))]))
    img.alpha_composite(bokeh.image().filter(ImageFilter.GaussianBlur(2)))
    far = art.Canvas(width, height, 1)
    for _ in range(9 if width > height else 10):
        x, y = rng.uniform(0, width), rng.uniform(height * 0.45, height)
        gems.draw_gem(far, int(rng.integers(0, 5)), x, y, rng.uniform(18, 34))
    far_img = far.image().filter(ImageFilter.GaussianBlur(5))
    a = numpy.asarray(far_img).astype(numpy.float64)
    a[:, :, 3] *= 0.45
    img.alpha_composite(Image.fromarray(a.astype(numpy.uint8), "RGBA"))
    # Vignette.
    v = art.Canvas(width, height, 1)
    v.ctx.rectangle(0, 0, width, height)
    art.fill(v.ctx, art.radial(width / 2, height / 2, big * 0.35, big * 0.78,
                               [(0, (0, 0, 0, 0)), (1, (0, 0, 0, 0.55))]))
    img.alpha_composite(v.image())
    return art.add_grain(img, seed + 1, 2.0)


# ---------------------------------------------------------------------------------------------
# Title

def title(width=460, height=270):
    c = art.Canvas(width, height)
    ctx = c.ctx
    cx = width / 2.0
    # Gem crown above the word.
    crown = [(1, cx - 78, 72, 26), (3, cx + 78, 72, 26), (4, cx - 40, 58, 31), (2, cx + 40, 58, 31),
             (0, cx, 52, 38)]
    for index, x, y, r in crown:
        gems.draw_gem(c, index, x, y, r)

    def word(ctx):
        art.text_path(ctx, "ZUZUDEVE", FONT, 74, cx, 160)

    art.soft_shadow(c, word, 6, 0, 6, (0.05, 0.02, 0.15, 0.8))
    word(ctx)
    art.stroke(ctx, "midnight", 14, preserve=True)
    ctx.new_path()
    word(ctx)
    art.stroke(ctx, "violet", 8, preserve=True)
    ctx.new_path()
    word(ctx)
    art.fill(ctx, art.linear(0, 104, 0, 162, [(0, "#FFF6C9"), (0.45, "gold"), (0.5, "amber"),
                                             (1, "amber-deep")]))
    # Gloss across the upper half of the letters.
    ctx.save()
    word(ctx)
    ctx.clip()
    ctx.rectangle(0, 100, width, 28)
    art.fill(ctx, art.linear(0, 100, 0, 128, [(0, art.rgb("#FFFFFF", 0.55)),
                                             (1, art.rgb("#FFFFFF", 0.0))]))
    ctx.restore()

    # Ribbon with the second word.
    rw, rh, ry = 300, 54, 188
    ribbon = [(cx - rw / 2, ry), (cx + rw / 2, ry), (cx + rw / 2 - 14, ry + rh / 2),
              (cx + rw / 2, ry + rh), (cx - rw / 2, ry + rh), (cx - rw / 2 + 14, ry + rh / 2)]
    art.soft_shadow(c, lambda x: art.polygon(x, ribbon), 5, 0, 4, (0, 0, 0, 0.6))
    art.polygon(ctx, ribbon)
    art.fill(ctx, art.linear(0, ry, 0, ry + rh, [(0, "#3FE6D4"), (0.5, "teal"), (1, "teal-deep")]),
             preserve=True)
    art.stroke(ctx, "midnight", 4)
    ctx.rectangle(cx - rw / 2 + 16, ry + 5, rw - 32, 3)
    art.fill(ctx, art.rgb("#FFFFFF", 0.35))

    def sub(ctx):
        art.text_path(ctx, "CAPTURE", FONT, 34, cx, ry + 40)

    sub(ctx)
    art.stroke(ctx, "midnight", 6, preserve=True)
    art.fill(ctx, "moon")
    return c.image()


# ---------------------------------------------------------------------------------------------
# Logo animation: the Kivoplay badge turns in and grows, the word slides in under it, a glint
# runs across. Twelve frames on black, drawn for t from 0 to 1.

def _badge_path(ctx, cx, cy, r):
    art.polygon(ctx, _rounded_hexagon(cx, cy, r))


def _rounded_hexagon(cx, cy, r, steps=6):
    pts = []
    corners = art.regular(cx, cy, r, 6, -math.pi / 2)
    cut = r * 0.22
    for k in range(6):
        p, a, b = corners[k], corners[k - 1], corners[(k + 1) % 6]
        da = math.hypot(a[0] - p[0], a[1] - p[1])
        p0 = (p[0] + (a[0] - p[0]) * cut / da, p[1] + (a[1] - p[1]) * cut / da)
        p1 = (p[0] + (b[0] - p[0]) * cut / da, p[1] + (b[1] - p[1]) * cut / da)
        for s in range(steps + 1):
            t = s / float(steps)
            # quadratic bezier through the corner
            x = (1 - t) ** 2 * p0[0] + 2 * (1 - t) * t * p[0] + t * t * p1[0]
            y = (1 - t) ** 2 * p0[1] + 2 * (1 - t) * t * p[1] + t * t * p1[1]
            pts.append((x, y))
    return pts


def _ease(t):
    return 1 - (1 - max(0.0, min(1.0, t))) ** 3


def badge(c, cx, cy, r, spin=0.0, alpha=1.0):
    ctx = c.ctx
    ctx.save()
    ctx.translate(cx, cy)
    ctx.rotate(spin)
    ctx.translate(-cx, -cy)
    art.glow(c, lambda x: _badge_path(x, cx, cy, r), r * 0.25, art.rgb("violet", 0.8 * alpha))
    _badge_path(ctx, cx, cy, r)
    art.fill(ctx, art.linear(cx - r, cy - r, cx + r, cy + r,
                             [(0, art.rgb("teal", alpha)), (0.55, art.rgb("violet", alpha)),
                              (1, art.rgb("indigo", alpha))]), preserve=True)
    art.stroke(ctx, art.rgb("#FFFFFF", 0.85 * alpha), r * 0.06)
    _badge_path(ctx, cx, cy - r * 0.02, r * 0.8)
    art.stroke(ctx, art.rgb("#FFFFFF", 0.25 * alpha), r * 0.03)
    # Play mark made of a K's strokes: a triangle with a bar.
    tri = [(cx - r * 0.22, cy - r * 0.42), (cx + r * 0.46, cy), (cx - r * 0.22, cy + r * 0.42)]
    art.soft_shadow(c, lambda x: art.polygon(x, tri), r * 0.05, 0, r * 0.05, (0, 0, 0, 0.4 * alpha))
    art.polygon(ctx, tri)
    art.fill(ctx, art.linear(0, cy - r * 0.4, 0, cy + r * 0.4,
                             [(0, art.rgb("#FFFFFF", alpha)), (1, art.rgb("amber-light", alpha))]))
    art.rounded_rect(ctx, cx - r * 0.44, cy - r * 0.42, r * 0.14, r * 0.84, r * 0.05)
    art.fill(ctx, art.rgb("#FFFFFF", alpha))
    ctx.restore()


def logo_frame(k, count=12):
    t = (k - 1) / float(count - 1)
    w, h = LOGO_SIZE
    c = art.Canvas(w, h)
    ctx = c.ctx
    ctx.rectangle(0, 0, w, h)
    art.fill(ctx, (0, 0, 0, 1))
    grow = _ease(t / 0.5)
    r = 34 + 22 * grow
    cy = 92 - 8 * _ease((t - 0.35) / 0.4)
    badge(c, w / 2.0, cy, r, spin=(1 - grow) * -1.3, alpha=min(1.0, 0.25 + t * 2.5))
    # Word: slides up and fades in from t = 0.4.
    wt = _ease((t - 0.4) / 0.45)
    if wt > 0:
        # The word in the badge's own dress: its teal-to-indigo face inside the same white rim,
        # over a dark outline and the violet glow, with the gloss across the upper half.
        base = 190 + (1 - wt) * 18

        def word(x):
            art.text_path(x, "kivoplay", FONT, 48, w / 2.0, base)
        art.glow(c, word, 6, art.rgb("violet", 0.7 * wt))
        word(ctx)
        art.stroke(ctx, art.rgb("midnight", wt), 6, preserve=True)
        ctx.new_path()
        word(ctx)
        art.stroke(ctx, art.rgb("#FFFFFF", 0.9 * wt), 2.5, preserve=True)
        ctx.new_path()
        word(ctx)
        art.fill(ctx, art.linear(0, base - 34, 0, base + 8, [(0, art.rgb("#7FF3E6", wt)), (0.25, art.rgb("teal", wt)),
                                                          (0.6, art.rgb("violet", wt)),
                                                          (1, art.rgb("indigo", wt))]))
        ctx.save()
        word(ctx)
        ctx.clip()
        ctx.rectangle(0, base - 38, w, 17)
        art.fill(ctx, art.linear(0, base - 38, 0, base - 21, [(0, art.rgb("#FFFFFF", 0.5 * wt)),
                                                            (1, art.rgb("#FFFFFF", 0.0))]))
        ctx.restore()
    # Glint across the badge near the end.
    gt = (t - 0.72) / 0.28
    if 0 <= gt <= 1:
        ctx.save()
        _badge_path(ctx, w / 2.0, cy, r)
        ctx.clip()
        x = w / 2.0 - r * 1.4 + gt * r * 2.8
        ctx.move_to(x - 10, cy - r)
        ctx.line_to(x + 14, cy - r)
        ctx.line_to(x - 6, cy + r)
        ctx.line_to(x - 30, cy + r)
        ctx.close_path()
        art.fill(ctx, art.rgb("#FFFFFF", 0.45 * math.sin(gt * math.pi)))
        ctx.restore()
    if t >= 0.99:
        gems.sparkle(ctx, w / 2.0 + r * 0.62, cy - r * 0.62, 12)
    return c.image()


# ---------------------------------------------------------------------------------------------
# Widget skins (9-slice: corners stay, edges stretch along, the centre stretches both ways)

BUTTON_SIZE = (120, 56)
# One colour per role: normal is the primary action (amber), secondary the other choices
# (violet), selected the current tab or choice (teal, with a white ring); pressed is the same
# amber sunk into the panel, disabled a dim slate. Face top, face middle, lip, face drop, label.
BUTTON_STATES = {
    "normal": ("amber-light", "amber", "amber-deep", 0, "midnight"),
    "pressed": ("amber-deep", "amber-deep", "#A85E05", 3, "midnight"),
    "disabled": ("#4A4F70", "slate-deep", "#2E3150", 0, "slate-text"),
    "selected": ("#7FF3E6", "teal", "teal-deep", 0, "midnight"),
    "secondary": ("#8A70E8", "violet", "#3A2690", 0, "moon"),
}


def button(state, size=BUTTON_SIZE, colours=None):
    """A button face of one state; colours (a BUTTON_STATES row) repaints it, the state still
    decides whether it is drawn sunk."""
    top, mid, deep, down, _ = colours or BUTTON_STATES[state]
    w, h = size
    c = art.Canvas(w, h)
    ctx = c.ctx
    x, y, bw, bh, r = 4, 3 + down, w - 8, h - 10, 14
    if state == "pressed":
        # Sunk: a dark socket where the lip and shadow were, the face down inside it.
        art.rounded_rect(ctx, x - 1, 2, bw + 2, bh + 4, r + 1)
        art.fill(ctx, art.rgb("midnight", 0.75))
    else:
        art.soft_shadow(c, lambda k: art.rounded_rect(k, x, y + 2, bw, bh, r), 2.5, 0, 2,
                        (0, 0, 0, 0.55 if state != "disabled" else 0.3))
    if state == "selected":
        art.glow(c, lambda k: art.rounded_rect(k, x, y, bw, bh + 4, r), 3, art.rgb("#FFFFFF", 0.9))
    # Lip under the face, the button's thickness.
    lip = 0 if state == "pressed" else 4
    if lip:
        art.rounded_rect(ctx, x, y + lip, bw, bh, r)
        art.fill(ctx, deep)
    art.rounded_rect(ctx, x, y, bw, bh, r)
    art.fill(ctx, art.linear(0, y, 0, y + bh, [(0, top), (0.5, mid), (1, art.shade(mid, -0.12))]))
    if state == "pressed":
        # No gloss; an inner shadow along the top edge instead, the face is below the light.
        ctx.save()
        art.rounded_rect(ctx, x, y, bw, bh, r)
        ctx.clip()
        art.rounded_rect(ctx, x, y, bw, bh * 0.5, r)
        art.fill(ctx, art.linear(0, y, 0, y + bh * 0.45, [(0, art.rgb("#000000", 0.45)),
                                                         (1, art.rgb("#000000", 0.0))]))
        ctx.restore()
    elif state != "disabled":
        # Gloss on the upper half and a bright top edge.
        art.rounded_rect(ctx, x + 3, y + 2, bw - 6, bh * 0.48, r - 3)
        art.fill(ctx, art.linear(0, y, 0, y + bh * 0.5, [(0, art.rgb("#FFFFFF", 0.5)),
                                                        (1, art.rgb("#FFFFFF", 0.08))]))
    art.rounded_rect(ctx, x + 0.75, y + 0.75, bw - 1.5, bh - 1.5, r)
    art.stroke(ctx, art.rgb(art.shade(deep, -0.35)[:3] + (0.9,)), 1.5)
    if state == "selected":
        art.rounded_rect(ctx, x + 0.75, y + 0.75, bw - 1.5, bh - 1.5, r)
        art.stroke(ctx, "#FFFFFF", 2)
    return c.image()


def dim(size=8):
    """The modal backdrop behind dialogs and the advert: flat midnight at 60 %, stretched over the
    screen."""
    c = art.Canvas(size, size)
    c.ctx.rectangle(0, 0, size, size)
    art.fill(c.ctx, art.rgb("midnight", 0.6))
    return c.image()


def panel(size=96, raised=False, height=None):
    """A panel of size x size, or size x height."""
    w, h = size, height or size
    c = art.Canvas(w, h)
    ctx = c.ctx
    m, r = 6, 18
    art.soft_shadow(c, lambda k: art.rounded_rect(k, m, m + 2, w - 2 * m, h - 2 * m, r), 4, 0,
                    3, (0, 0, 0, 0.6))
    art.rounded_rect(ctx, m, m, w - 2 * m, h - 2 * m, r)
    top = "panel-raised" if raised else "panel"
    art.fill(ctx, art.linear(0, m, 0, h - m, [(0, art.shade(top, 0.06)), (1, art.shade(top, -0.1))]),
             preserve=True)
    art.stroke(ctx, "panel-edge", 2)
    art.rounded_rect(ctx, m + 3, m + 3, w - 2 * m - 6, h - 2 * m - 6, r - 3)
    art.stroke(ctx, art.rgb("#FFFFFF", 0.08), 1)
    # The top highlight follows the rim round both corners and fades out down them, so it has no
    # ends where a straight line would meet the curve.
    ctx.save()
    ctx.rectangle(0, 0, w, m + r)
    ctx.clip()
    art.rounded_rect(ctx, m + 1.5, m + 1.5, w - 2 * m - 3, h - 2 * m - 3, r - 1.5)
    art.stroke(ctx, art.linear(0, m, 0, m + r, [(0, art.rgb("#FFFFFF", 0.35)), (1, art.rgb("#FFFFFF", 0.0))]), 1)
    ctx.restore()
    return c.image()


def frame(size=96):
    """A gold rim with an open centre, for avatars, pictures and the board's neighbours."""
    c = art.Canvas(size, size)
    ctx = c.ctx
    m, r, t = 4, 16, 7
    art.soft_shadow(c, lambda k: _ring(k, m, size, r, t), 3, 0, 2, (0, 0, 0, 0.6))
    _ring(ctx, m, size, r, t)
    art.fill(ctx, art.linear(0, m, 0, size - m, [(0, "#FFF0B0"), (0.35, "gold"), (0.65, "amber-deep"),
                                                (1, "bronze")]))
    art.rounded_rect(ctx, m + 0.5, m + 0.5, size - 2 * m - 1, size - 2 * m - 1, r)
    art.stroke(ctx, art.rgb("midnight", 0.8), 1)
    art.rounded_rect(ctx, m + t - 0.5, m + t - 0.5, size - 2 * (m + t) + 1, size - 2 * (m + t) + 1, r - t)
    art.stroke(ctx, art.rgb("midnight", 0.8), 1)
    return c.image()


def _ring(ctx, m, size, r, t):
    ctx.set_fill_rule(1)  # even-odd
    art.rounded_rect(ctx, m, m, size - 2 * m, size - 2 * m, r)
    art.rounded_rect(ctx, m + t, m + t, size - 2 * (m + t), size - 2 * (m + t), r - t)


def dialog(size=128, height=None):
    """A dialog of size x size, or size x height."""
    w, h = size, height or size
    c = art.Canvas(w, h)
    ctx = c.ctx
    m, r = 8, 22
    art.soft_shadow(c, lambda k: art.rounded_rect(k, m, m + 3, w - 2 * m, h - 2 * m, r), 6, 0,
                    4, (0, 0, 0, 0.7))
    art.glow(c, lambda k: art.rounded_rect(k, m, m, w - 2 * m, h - 2 * m, r), 3,
             art.rgb("violet", 0.7))
    art.rounded_rect(ctx, m, m, w - 2 * m, h - 2 * m, r)
    art.fill(ctx, art.linear(0, m, 0, h - m, [(0, "panel-raised"), (1, "panel")]), preserve=True)
    art.stroke(ctx, art.linear(0, m, 0, h - m, [(0, "#8C9BEF"), (1, "panel-edge")]), 3)
    art.rounded_rect(ctx, m + 4, m + 4, w - 2 * m - 8, h - 2 * m - 8, r - 4)
    art.stroke(ctx, art.rgb("#FFFFFF", 0.1), 1)
    return c.image()


# The toast's panel between the sizes the toast overlay shows it at (assets/platform/toast-root.xml:
# 520 x 64 in landscape, 320 x 64 in portrait), so its corners stretch little either way.
TOAST_SIZE = (420, 64)


def toast(w=TOAST_SIZE[0], h=TOAST_SIZE[1]):
    """A rounded panel of night glass with an amber rim and a gloss over its upper half."""
    c = art.Canvas(w, h)
    ctx = c.ctx
    m, r = 6, 18
    art.soft_shadow(c, lambda k: art.rounded_rect(k, m, m + 2, w - 2 * m, h - 2 * m, r), 3, 0, 2,
                    (0, 0, 0, 0.6))
    art.rounded_rect(ctx, m, m, w - 2 * m, h - 2 * m, r)
    art.fill(ctx, art.linear(0, m, 0, h - m, [(0, art.rgb("night", 0.96)), (1, art.rgb("midnight", 0.96))]),
             preserve=True)
    art.stroke(ctx, "amber", 2)
    art.rounded_rect(ctx, m + 3, m + 3, w - 2 * m - 6, (h - 2 * m) * 0.45, r - 3)
    art.fill(ctx, art.linear(0, m, 0, h / 2.0, [(0, art.rgb("#FFFFFF", 0.12)), (1, art.rgb("#FFFFFF", 0))]))
    return c.image()


def list_row(selected=False, w=96, h=56):
    """A list row as a rounded, bevelled tile like the panels: a light top edge, a dark bottom
    edge; the selected row adds the teal rim and the teal bar on the left."""
    c = art.Canvas(w, h)
    ctx = c.ctx
    x, y, rw, rh, r = 2, 2, w - 4, h - 5, 10
    art.soft_shadow(c, lambda k: art.rounded_rect(k, x, y + 1.5, rw, rh, r), 1.5, 0, 1,
                    (0, 0, 0, 0.5))
    face = "row-selected" if selected else "row"
    low = "row-selected" if selected else "row-alt"
    art.rounded_rect(ctx, x, y, rw, rh, r)
    art.fill(ctx, art.linear(0, y, 0, y + rh, [(0, art.shade(face, 0.05)), (1, art.shade(low, -0.08))]))
    # Bevel: highlight on the upper edge, shade on the lower.
    art.rounded_rect(ctx, x + 1, y + 1, rw - 2, rh - 2, r - 1)
    art.stroke(ctx, art.linear(0, y, 0, y + rh, [(0, art.rgb("#FFFFFF", 0.22)), (0.5, art.rgb("#FFFFFF", 0.03)),
                                               (0.55, art.rgb("#000000", 0.05)),
                                               (1, art.rgb("#000000", 0.35))]), 1.5)
    art.rounded_rect(ctx, x, y, rw, rh, r)
    if selected:
        art.stroke(ctx, "teal", 2)
        art.rounded_rect(ctx, 6, 8, 5, h - 17, 2.5)
        art.fill(ctx, "teal")
    else:
        art.stroke(ctx, art.rgb("panel-edge", 0.7), 1)
    return c.image()


def scrollbar(part, w=12, h=64):
    c = art.Canvas(w, h)
    ctx = c.ctx
    if part == "track":
        art.rounded_rect(ctx, 3, 1, w - 6, h - 2, (w - 6) / 2.0)
        art.fill(ctx, art.rgb("midnight", 0.7))
    else:
        art.rounded_rect(ctx, 1.5, 1.5, w - 3, h - 3, (w - 3) / 2.0)
        art.fill(ctx, art.linear(0, 0, w, 0, [(0, "amber-light"), (0.5, "amber"), (1, "amber-deep")]),
                 preserve=True)
        art.stroke(ctx, art.rgb("midnight", 0.7), 1)
    return c.image()


def spinner(size, colour="amber", dots=10):
    c = art.Canvas(size, size, 4)
    ctx = c.ctx
    cx = cy = size / 2.0
    ring = size * 0.36
    dr = size * 0.075
    for k in range(dots):
        a = -math.pi / 2 + 2 * math.pi * k / dots
        x, y = cx + ring * math.cos(a), cy + ring * math.sin(a)
        fade = 1.0 - k / float(dots) * 0.85
        rr = dr * (0.65 + 0.35 * fade)
        art.soft_shadow(c, lambda t: t.arc(x, y + 1, rr, 0, 2 * math.pi), 1, 0, 0, (0, 0, 0, 0.5 * fade))
        ctx.arc(x, y, rr, 0, 2 * math.pi)
        art.fill(ctx, art.radial(x - rr * 0.3, y - rr * 0.3, 0, rr * 1.2,
                                 [(0, art.rgb("#FFFFFF", fade)), (0.5, art.rgb(colour, fade)),
                                  (1, art.rgb(art.shade(colour, -0.3)[:3] + (fade,)))]))
    return c.image()


# ---------------------------------------------------------------------------------------------
# Icons: a white glyph on a round badge; the badge colour tells the family (social violet,
# rewards amber, system slate, match coral).

ICON_SIZE = 48
ICONS = [
    ("message", "violet"), ("challenge", "coral"), ("achievement", "amber"), ("coin", "gold"),
    ("back", "slate"), ("settings", "slate"), ("sound-on", "slate"), ("sound-off", "slate"),
    ("music-on", "slate"), ("music-off", "slate"), ("player", "violet"), ("follow", "violet"),
    ("block", "coral"), ("chat", "violet"), ("shop", "amber"), ("gift", "amber"),
    ("trophy", "amber"), ("download", "teal"), ("online", "violet"), ("offline", "slate"),
]


def icon(name, colour, size=ICON_SIZE):
    s = size
    c = art.Canvas(s, s, 4)
    ctx = c.ctx
    cx = cy = s / 2.0
    r = s * 0.44
    art.soft_shadow(c, lambda k: k.arc(cx, cy + 1.5, r, 0, 2 * math.pi), 1.5, 0, 0, (0, 0, 0, 0.55))
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    art.fill(ctx, art.linear(0, cy - r, 0, cy + r, [(0, art.shade(colour, 0.3)), (0.5, colour),
                                                   (1, art.shade(colour, -0.35))]), preserve=True)
    art.stroke(ctx, art.rgb(art.shade(colour, -0.55)[:3] + (1.0,)), 1.5)
    ctx.save()
    ctx.translate(cx - r * 0.5, cy - r * 0.9)
    ctx.scale(1, 0.5)
    ctx.arc(r * 0.5, r * 0.9, r * 0.75, 0, 2 * math.pi)
    ctx.restore()
    art.fill(ctx, art.rgb("#FFFFFF", 0.22))

    def glyph(k):
        _glyph(k, name, cx, cy, s)

    art.soft_shadow(c, glyph, 1.0, 0, 1.2, (0, 0, 0, 0.45))
    glyph(ctx)
    if name in ("online", "offline"):
        status_badge(c, name)
    return c.image()


def status_badge(c, name):
    """The badge on the online / offline player: a mint disc, or a slate disc crossed by a slash,
    low on the right in a midnight ring, so the two differ by shape as well as colour."""
    ctx = c.ctx
    s = c.width
    u = s / 48.0
    bx, by, br = s * 0.72, s * 0.72, 8.5 * u
    art.soft_shadow(c, lambda k: k.arc(bx, by + 1, br + 2, 0, 2 * math.pi), 1.2, 0, 0,
                    (0, 0, 0, 0.6))
    ctx.arc(bx, by, br + 2 * u, 0, 2 * math.pi)
    art.fill(ctx, "midnight")
    colour = "mint" if name == "online" else "slate-text"
    ctx.arc(bx, by, br, 0, 2 * math.pi)
    art.fill(ctx, art.linear(0, by - br, 0, by + br, [(0, art.shade(colour, 0.35)), (0.5, colour),
                                                     (1, art.shade(colour, -0.3))]))
    if name == "offline":
        ctx.move_to(bx - br * 0.55, by + br * 0.55)
        ctx.line_to(bx + br * 0.55, by - br * 0.55)
        ctx.set_line_cap(1)
        art.stroke(ctx, "midnight", 2.6 * u)
    else:
        ctx.arc(bx - br * 0.25, by - br * 0.3, br * 0.3, 0, 2 * math.pi)
        art.fill(ctx, art.rgb("#FFFFFF", 0.5))


def _glyph(ctx, name, cx, cy, s):
    u = s / 48.0
    white = "moon"

    def line(points, width, close=False):
        ctx.move_to(*points[0])
        for p in points[1:]:
            ctx.line_to(*p)
        if close:
            ctx.close_path()
        ctx.set_line_cap(1)
        ctx.set_line_join(1)
        art.stroke(ctx, white, width * u)

    def dot(x, y, r):
        ctx.arc(x, y, r * u, 0, 2 * math.pi)
        art.fill(ctx, white)

    def speaker():
        art.polygon(ctx, [(cx - 12 * u, cy - 5 * u), (cx - 6 * u, cy - 5 * u), (cx + 1 * u, cy - 11 * u),
                          (cx + 1 * u, cy + 11 * u), (cx - 6 * u, cy + 5 * u), (cx - 12 * u, cy + 5 * u)])
        art.fill(ctx, white)

    def note():
        ctx.save()
        ctx.translate(cx - 5 * u, cy + 8 * u)
        ctx.rotate(-0.35)
        ctx.scale(1.3, 1)
        ctx.arc(0, 0, 4.5 * u, 0, 2 * math.pi)
        ctx.restore()
        art.fill(ctx, white)
        line([(cx + 0.5 * u, cy + 7 * u), (cx + 0.5 * u, cy - 12 * u), (cx + 9 * u, cy - 7 * u)], 3)

    def person(x, y, k=1.0):
        ctx.arc(x, y - 6 * u * k, 5.5 * u * k, 0, 2 * math.pi)
        art.fill(ctx, white)
        ctx.save()
        ctx.translate(x, y + 11 * u * k)
        ctx.scale(1, 0.8)
        ctx.arc(0, 0, 10 * u * k, math.pi, 2 * math.pi)
        ctx.restore()
        art.fill(ctx, white)

    if name == "message":
        art.rounded_rect(ctx, cx - 12 * u, cy - 9 * u, 24 * u, 16 * u, 2 * u)
        art.stroke(ctx, white, 2.6 * u)
        line([(cx - 12 * u, cy - 8 * u), (cx, cy + 1 * u), (cx + 12 * u, cy - 8 * u)], 2.6)
    elif name == "challenge":
        art.polygon(ctx, [(cx + 3 * u, cy - 15 * u), (cx - 9 * u, cy + 2 * u), (cx - 1 * u, cy + 2 * u),
                          (cx - 4 * u, cy + 15 * u), (cx + 9 * u, cy - 3 * u), (cx + 1 * u, cy - 3 * u)])
        art.fill(ctx, white)
    elif name == "achievement":
        art.polygon(ctx, [(cx - 8 * u, cy - 15 * u), (cx - 2 * u, cy - 15 * u), (cx + 2 * u, cy - 4 * u),
                          (cx - 3 * u, cy - 2 * u)])
        art.fill(ctx, white)
        art.polygon(ctx, [(cx + 8 * u, cy - 15 * u), (cx + 2 * u, cy - 15 * u), (cx - 2 * u, cy - 4 * u),
                          (cx + 3 * u, cy - 2 * u)])
        art.fill(ctx, art.rgb("mist"))
        ctx.arc(cx, cy + 5 * u, 9 * u, 0, 2 * math.pi)
        art.fill(ctx, white)
        art.polygon(ctx, art.star(cx, cy + 5.5 * u, 6 * u, 2.6 * u))
        art.fill(ctx, "amber-deep")
    elif name == "coin":
        ctx.arc(cx, cy, 11 * u, 0, 2 * math.pi)
        art.stroke(ctx, white, 2.5 * u)
        art.polygon(ctx, art.star(cx, cy + 0.5 * u, 7 * u, 3 * u))
        art.fill(ctx, white)
    elif name == "back":
        line([(cx + 10 * u, cy), (cx - 8 * u, cy)], 4)
        line([(cx - 1 * u, cy - 8 * u), (cx - 9 * u, cy), (cx - 1 * u, cy + 8 * u)], 4)
    elif name == "settings":
        pts = []
        for k in range(48):
            a = 2 * math.pi * k / 48
            tooth = (k // 3) % 2 == 0
            rr = (13 if tooth else 9.5) * u
            pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
        ctx.set_fill_rule(1)
        art.polygon(ctx, pts)
        ctx.arc(cx, cy, 4.5 * u, 0, 2 * math.pi)
        art.fill(ctx, white)
        ctx.set_fill_rule(0)
    elif name in ("sound-on", "sound-off"):
        speaker()
        if name == "sound-on":
            for rr in (6, 11):
                ctx.arc(cx + 2 * u, cy, rr * u, -0.8, 0.8)
                ctx.set_line_cap(1)
                art.stroke(ctx, white, 2.6 * u)
        else:
            line([(cx + 5 * u, cy - 6 * u), (cx + 13 * u, cy + 6 * u)], 3)
            line([(cx + 13 * u, cy - 6 * u), (cx + 5 * u, cy + 6 * u)], 3)
    elif name in ("music-on", "music-off"):
        note()
        if name == "music-off":
            line([(cx - 13 * u, cy - 13 * u), (cx + 13 * u, cy + 13 * u)], 3.5)
    elif name == "player":
        person(cx, cy)
    elif name in ("online", "offline"):
        person(cx - 3 * u, cy - 1 * u, 0.92)
    elif name == "follow":
        person(cx - 4 * u, cy)
        line([(cx + 11 * u, cy - 9 * u), (cx + 11 * u, cy + 1 * u)], 3)
        line([(cx + 6 * u, cy - 4 * u), (cx + 16 * u, cy - 4 * u)], 3)
    elif name == "block":
        ctx.arc(cx, cy, 11 * u, 0, 2 * math.pi)
        art.stroke(ctx, white, 3.5 * u)
        line([(cx - 7.5 * u, cy + 7.5 * u), (cx + 7.5 * u, cy - 7.5 * u)], 3.5)
    elif name == "chat":
        art.rounded_rect(ctx, cx - 13 * u, cy - 12 * u, 18 * u, 13 * u, 4 * u)
        art.fill(ctx, white)
        art.polygon(ctx, [(cx - 9 * u, cy), (cx - 11 * u, cy + 5 * u), (cx - 4 * u, cy)])
        art.fill(ctx, white)
        art.rounded_rect(ctx, cx - 3 * u, cy - 3 * u, 16 * u, 12 * u, 4 * u)
        art.fill(ctx, "mist")
        art.polygon(ctx, [(cx + 8 * u, cy + 8 * u), (cx + 11 * u, cy + 13 * u), (cx + 4 * u, cy + 8 * u)])
        art.fill(ctx, "mist")
        for k in range(3):
            dot(cx + (1.5 + 4 * k) * u, cy + 3 * u, 1.3)
    elif name == "shop":
        art.polygon(ctx, [(cx - 11 * u, cy - 4 * u), (cx + 11 * u, cy - 4 * u), (cx + 9 * u, cy + 12 * u),
                          (cx - 9 * u, cy + 12 * u)])
        art.fill(ctx, white)
        ctx.arc(cx, cy - 5 * u, 6 * u, math.pi, 2 * math.pi)
        art.stroke(ctx, white, 2.6 * u)
        dot(cx - 5 * u, cy + 1 * u, 1.6)
        dot(cx + 5 * u, cy + 1 * u, 1.6)
    elif name == "gift":
        art.rounded_rect(ctx, cx - 11 * u, cy - 3 * u, 22 * u, 15 * u, 2 * u)
        art.fill(ctx, white)
        art.rounded_rect(ctx, cx - 13 * u, cy - 8 * u, 26 * u, 6 * u, 2 * u)
        art.fill(ctx, white)
        ctx.rectangle(cx - 2 * u, cy - 8 * u, 4 * u, 20 * u)
        art.fill(ctx, "amber-deep")
        for side in (-1, 1):
            ctx.save()
            ctx.translate(cx + side * 5 * u, cy - 12 * u)
            ctx.scale(1.4, 0.9)
            ctx.arc(0, 0, 3.5 * u, 0, 2 * math.pi)
            ctx.restore()
            art.stroke(ctx, white, 2.4 * u)
    elif name == "trophy":
        art.polygon(ctx, [(cx - 9 * u, cy - 13 * u), (cx + 9 * u, cy - 13 * u), (cx + 8 * u, cy - 3 * u),
                          (cx + 2 * u, cy + 3 * u), (cx - 2 * u, cy + 3 * u), (cx - 8 * u, cy - 3 * u)])
        art.fill(ctx, white)
        for side in (-1, 1):
            ctx.arc(cx + side * 9 * u, cy - 7 * u, 4.5 * u, 0, 2 * math.pi)
            art.stroke(ctx, white, 2.4 * u)
        ctx.rectangle(cx - 2 * u, cy + 2 * u, 4 * u, 6 * u)
        art.fill(ctx, white)
        art.rounded_rect(ctx, cx - 8 * u, cy + 8 * u, 16 * u, 5 * u, 1.5 * u)
        art.fill(ctx, white)
    elif name == "download":
        line([(cx, cy - 13 * u), (cx, cy + 4 * u)], 4)
        line([(cx - 8 * u, cy - 3 * u), (cx, cy + 5 * u), (cx + 8 * u, cy - 3 * u)], 4)
        line([(cx - 12 * u, cy + 7 * u), (cx - 12 * u, cy + 12 * u), (cx + 12 * u, cy + 12 * u),
              (cx + 12 * u, cy + 7 * u)], 3)


# ---------------------------------------------------------------------------------------------
# Achievement icons: a medal per achievement, its emblem drawn from the game's own pieces.

ACHIEVEMENTS = ["first-win", "ten-wins", "combo-3", "combo-5", "board-half", "comeback"]


def achievement(name, size=64):
    c = art.Canvas(size, size)
    ctx = c.ctx
    cx, cy, r = size / 2.0, size / 2.0 - 1, size * 0.42
    points = art.star(cx, cy, r, r * 0.86, 12, -math.pi / 2)
    art.soft_shadow(c, lambda k: art.polygon(k, points), 2.5, 0, 2, (0, 0, 0, 0.6))
    art.polygon(ctx, points)
    art.fill(ctx, art.linear(0, cy - r, 0, cy + r, [(0, "#FFF0B0"), (0.45, "gold"), (1, "bronze")]),
             preserve=True)
    art.stroke(ctx, art.rgb("#5A3A10"), 1.5)
    ctx.arc(cx, cy, r * 0.68, 0, 2 * math.pi)
    art.fill(ctx, art.radial(cx, cy - r * 0.2, 0, r * 0.8, [(0, "indigo"), (1, "midnight")]), preserve=True)
    art.stroke(ctx, art.rgb("#FFFFFF", 0.5), 1.2)
    if name == "first-win":
        gems.draw_gem(c, 0, cx, cy, r * 0.5)
    elif name == "ten-wins":
        for k, (dx, dy) in enumerate(((-0.22, 0.12), (0.22, 0.12), (0, -0.16))):
            gems.draw_gem(c, (1, 3, 2)[k], cx + dx * r, cy + dy * r, r * 0.3)
    elif name in ("combo-3", "combo-5"):
        gems.draw_gem(c, 4, cx, cy - r * 0.05, r * 0.42)
        ctx.select_font_face(FONT, 0, 1)
        art.text_path(ctx, "x" + name[-1], FONT, r * 0.5, cx + r * 0.2, cy + r * 0.55)
        art.stroke(ctx, "midnight", 3, preserve=True)
        art.fill(ctx, "amber-light")
    elif name == "board-half":
        for i in range(3):
            for j in range(3):
                x, y = cx + (i - 1) * r * 0.34, cy + (j - 1) * r * 0.34
                art.rounded_rect(ctx, x - r * 0.15, y - r * 0.15, r * 0.3, r * 0.3, r * 0.06)
                art.fill(ctx, "teal" if (i + j) % 2 == 0 or i == 0 else "coral")
    elif name == "comeback":
        art.polygon(ctx, [(cx - r * 0.36, cy + r * 0.3), (cx - r * 0.05, cy - r * 0.05),
                          (cx + r * 0.1, cy + r * 0.1), (cx + r * 0.38, cy - r * 0.26)])
        ctx.set_line_join(1)
        art.stroke(ctx, "mint", 3.5)
        art.polygon(ctx, [(cx + r * 0.22, cy - r * 0.3), (cx + r * 0.44, cy - r * 0.34),
                          (cx + r * 0.4, cy - r * 0.1)])
        art.fill(ctx, "mint")
    # Ribbon tails below.
    return c.image()
