"""The mini-game shell's pictures (assets/STYLE.md): the match backgrounds of both orientations,
the start screen's veil, its buttons and icon buttons, the notice and tutorial panels, and the
game's title in two sizes. Drawn at the pixel sizes the shell's layouts give them, so nothing is
stretched by more than a few pixels."""

import math

import art
import platform_art

# Sizes the layouts use (assets/minigame/*.xml).
PRIMARY_BUTTON = (280, 72)
SECONDARY_BUTTON = (220, 60)
ROUND_BUTTON = 56
NOTICE_PANEL = (480, 300)
TUTORIAL_PANEL = {"landscape": (640, 420), "portrait": (440, 640)}
TITLE = (460, 270)


def background(orientation):
    """The match and start screens' backdrop: the platform night sky with a seed of its own."""
    if orientation == "landscape":
        return platform_art.background(800, 480, 21)
    return platform_art.background(480, 800, 22)


def veil(orientation):
    """The start screen's "bg": a soft dark vignette that lifts the buttons off the sky, with a
    faint gold glow where the title sits."""
    w, h = (800, 480) if orientation == "landscape" else (480, 800)
    c = art.Canvas(w, h, 1)
    ctx = c.ctx
    ctx.rectangle(0, 0, w, h)
    big = math.hypot(w, h) / 2.0
    art.fill(ctx, art.radial(w / 2.0, h / 2.0, big * 0.35, big,
                             [(0, art.rgb("midnight", 0.0)), (1, art.rgb("midnight", 0.7))]))
    ty = h * (0.27 if orientation == "landscape" else 0.22)
    ctx.rectangle(0, 0, w, h)
    art.fill(ctx, art.radial(w / 2.0, ty, 0, min(w, h) * 0.5,
                             [(0, art.rgb("gold", 0.16)), (1, art.rgb("gold", 0.0))]))
    return c.image()


def button(state, size):
    """A button face of the platform's skin, drawn at the size it is shown."""
    saved = platform_art.BUTTON_SIZE
    platform_art.BUTTON_SIZE = size
    try:
        return platform_art.button(state)
    finally:
        platform_art.BUTTON_SIZE = saved


def round_button(glyph):
    """A round violet icon button: "help" (a question mark) or "exit" (a cross)."""
    s = ROUND_BUTTON
    c = art.Canvas(s, s, 4)
    ctx = c.ctx
    cx = cy = s / 2.0
    r = s * 0.44
    art.soft_shadow(c, lambda k: k.arc(cx, cy + 1.5, r, 0, 2 * math.pi), 1.5, 0, 0, (0, 0, 0, 0.55))
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    colour = "violet"
    art.fill(ctx, art.linear(0, cy - r, 0, cy + r, [(0, art.shade(colour, 0.3)), (0.5, colour),
                                                   (1, art.shade(colour, -0.35))]), preserve=True)
    art.stroke(ctx, art.rgb(art.shade(colour, -0.55)[:3] + (1.0,)), 1.5)
    if glyph == "help":
        art.text_path(ctx, "?", platform_art.FONT, s * 0.55, cx, cy + s * 0.2)
        art.fill(ctx, "moon")
    else:
        d = r * 0.42
        ctx.move_to(cx - d, cy - d)
        ctx.line_to(cx + d, cy + d)
        ctx.move_to(cx + d, cy - d)
        ctx.line_to(cx - d, cy + d)
        ctx.set_line_cap(1)  # round
        art.stroke(ctx, "moon", s * 0.09)
    return c.image()


def panel(w, h):
    """A raised dialog panel with the violet glow and light rim of the platform's dialogs."""
    c = art.Canvas(w, h)
    ctx = c.ctx
    m, r = 8, 22
    art.soft_shadow(c, lambda k: art.rounded_rect(k, m, m + 3, w - 2 * m, h - 2 * m, r), 6, 0, 4,
                    (0, 0, 0, 0.7))
    art.glow(c, lambda k: art.rounded_rect(k, m, m, w - 2 * m, h - 2 * m, r), 3, art.rgb("violet", 0.7))
    art.rounded_rect(ctx, m, m, w - 2 * m, h - 2 * m, r)
    art.fill(ctx, art.linear(0, m, 0, h - m, [(0, "panel-raised"), (1, "panel")]), preserve=True)
    art.stroke(ctx, art.linear(0, m, 0, h - m, [(0, "#8C9BEF"), (1, "panel-edge")]), 3)
    art.rounded_rect(ctx, m + 4, m + 4, w - 2 * m - 8, h - 2 * m - 8, r - 4)
    art.stroke(ctx, art.rgb("#FFFFFF", 0.1), 1)
    return c.image()


def dim(size=16):
    """The veil behind the notice box: the deepest background tone at 60 % over the screen."""
    c = art.Canvas(size, size, 1)
    c.ctx.rectangle(0, 0, size, size)
    art.fill(c.ctx, art.rgb("midnight", 0.6))
    return c.image()


def title(small=False):
    """The game's title word with its gem crown; the small one for the match screen."""
    image = platform_art.title(*TITLE)
    if small:
        return art.reduce(image, TITLE[0] // 2, TITLE[1] // 2)
    return image
