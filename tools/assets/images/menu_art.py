"""The platform menu's pictures: page backdrops and panels, the buttons with their pressed forms,
the round back button, input fields, the on/off switch, list rows, the platform button, the
speech-bubble pieces, the default avatar and the small trophy. Each is drawn at the pixel size
the menu screen gives its widget on the 480-pixel side of the 800 x 480 design, so nothing is
stretched out of shape; SIZES is that table, shared with tools/assets/mkmenuscreen."""

import math

import cairo

import art
import platform_art

# Widget sizes of the menu screen, in pixels of the design.
SIZES = {
    "page_landscape": (800, 480),
    "page_portrait": (480, 800),
    "panel_landscape": (728, 396),
    "panel_portrait": (456, 700),
    "dialog_landscape": (520, 300),
    "dialog_portrait": (440, 380),
    "button": (248, 56),
    "button_small": (168, 52),
    # The player card's two buttons (the challenge one, the follow or gift one), beside its
    # labelled more switch.
    "button_card_main": (156, 52),
    "button_card_alt": (128, 52),
    "round": (52, 52),
    "field": (320, 48),
    "toggle": (72, 40),
    "row": (420, 64),
    "kivo": (80, 48),
    "bubble_tile": (16, 16),
    "avatar": (64, 64),
    "trophy": (32, 32),
    # The shop and my-items lists: a row, an expanded card, its buttons, the coin.
    "shop_row_landscape": (600, 72),
    "shop_row_portrait": (432, 72),
    "shop_card_landscape": (600, 216),
    "shop_card_portrait": (432, 260),
    "shop_button_landscape": (132, 44),
    "shop_button_portrait": (188, 44),
    "coin": (24, 24),
    "coin_large": (40, 40),
    # The settings page's volume sliders and the language chooser's choice marks.
    "slider": (176, 40),
    "slider_knob": (32, 32),
    "radio": (32, 32),
}

SECONDARY_PRESSED = ("#4A2FB0", "#4A2FB0", "#2A1A70", 3, "moon")
TEAL_PRESSED = ("teal-deep", "teal-deep", "#0A6660", 3, "midnight")


def _button(state, size, colours=None):
    return platform_art.button(state, SIZES[size], colours)


def round_button(pressed):
    """A violet disc for the back arrow; pressed sinks and darkens it."""
    w, h = SIZES["round"]
    c = art.Canvas(w, h, 4)
    ctx = c.ctx
    cx, cy, r = w / 2.0, h / 2.0 - 1 + (2 if pressed else 0), w * 0.42
    if not pressed:
        art.soft_shadow(c, lambda k: k.arc(cx, cy + 2, r, 0, 2 * math.pi), 2, 0, 0, (0, 0, 0, 0.55))
    face = "#3A2690" if pressed else "violet"
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    art.fill(ctx, art.linear(0, cy - r, 0, cy + r, [(0, art.shade(face, 0.25)), (1, art.shade(face, -0.3))]),
             preserve=True)
    art.stroke(ctx, art.rgb("midnight", 0.8), 1.5)
    if not pressed:
        ctx.save()
        ctx.translate(cx, cy - r * 0.45)
        ctx.scale(1, 0.5)
        ctx.arc(0, 0, r * 0.7, 0, 2 * math.pi)
        ctx.restore()
        art.fill(ctx, art.rgb("#FFFFFF", 0.25))
    # The arrow pointing back.
    ctx.move_to(cx + r * 0.35, cy)
    ctx.line_to(cx - r * 0.4, cy)
    ctx.move_to(cx - r * 0.05, cy - r * 0.38)
    ctx.line_to(cx - r * 0.42, cy)
    ctx.line_to(cx - r * 0.05, cy + r * 0.38)
    ctx.set_line_cap(1)
    ctx.set_line_join(1)
    art.stroke(ctx, "moon", r * 0.2)
    return c.image()


def field():
    """An input field: a midnight inset with a faint inner shadow and a panel-edge rim."""
    w, h = SIZES["field"]
    c = art.Canvas(w, h)
    ctx = c.ctx
    x, y, fw, fh, r = 2, 2, w - 4, h - 4, 10
    art.rounded_rect(ctx, x, y, fw, fh, r)
    art.fill(ctx, art.linear(0, y, 0, y + fh, [(0, art.shade("midnight", -0.2)), (1, "night")]), preserve=True)
    art.stroke(ctx, "panel-edge", 2)
    ctx.save()
    art.rounded_rect(ctx, x, y, fw, fh, r)
    ctx.clip()
    ctx.rectangle(x, y, fw, 8)
    art.fill(ctx, art.linear(0, y, 0, y + 8, [(0, art.rgb("#000000", 0.5)), (1, art.rgb("#000000", 0))]))
    ctx.restore()
    return c.image()


def toggle(on):
    """The on/off switch: a slate track with the knob left, or a teal track with it right."""
    w, h = SIZES["toggle"]
    c = art.Canvas(w, h, 4)
    ctx = c.ctx
    tr = (h - 8) / 2.0
    art.rounded_rect(ctx, 4, 4, w - 8, h - 8, tr)
    track = "teal" if on else "slate-deep"
    art.fill(ctx, art.linear(0, 4, 0, h - 4, [(0, art.shade(track, -0.25)), (1, art.shade(track, 0.1))]),
             preserve=True)
    art.stroke(ctx, art.rgb("midnight", 0.8), 1.5)
    kr = tr - 2
    kx = w - 4 - tr if on else 4 + tr
    ky = h / 2.0
    art.soft_shadow(c, lambda k: k.arc(kx, ky + 1.5, kr, 0, 2 * math.pi), 1.5, 0, 0, (0, 0, 0, 0.6))
    ctx.arc(kx, ky, kr, 0, 2 * math.pi)
    art.fill(ctx, art.radial(kx - kr * 0.3, ky - kr * 0.4, 0, kr * 1.3,
                             [(0, "#FFFFFF"), (0.6, "moon"), (1, "mist")]), preserve=True)
    art.stroke(ctx, art.rgb("midnight", 0.6), 1)
    return c.image()


# ---- the settings page's sliders and the language chooser's marks ----

def slider_track():
    """A volume slider's groove: a thin slate channel with quarter marks below it."""
    w, h = SIZES["slider"]
    kw = SIZES["slider_knob"][0]
    c = art.Canvas(w, h, 4)
    ctx = c.ctx
    # The knob's centre runs from kw / 2 to w - kw / 2, so the groove ends there.
    x0, x1, th = kw / 2.0 - 4, w - kw / 2.0 + 4, 8
    y = (h - th) / 2.0
    art.rounded_rect(ctx, x0, y, x1 - x0, th, th / 2.0)
    art.fill(ctx, art.linear(0, y, 0, y + th, [(0, art.shade("midnight", -0.2)), (1, "slate-deep")]),
             preserve=True)
    art.stroke(ctx, art.rgb("panel-edge", 0.9), 1.2)
    for k in range(1, 4):
        tx = x0 + 4 + (x1 - x0 - 8) * k / 4.0
        ctx.arc(tx, y + th + 6, 1.4, 0, 2 * math.pi)
        art.fill(ctx, art.rgb("mist", 0.6))
    return c.image()


def slider_knob():
    """The slider's knob: a moon-white bead with a teal centre and a soft drop shadow."""
    w, h = SIZES["slider_knob"]
    c = art.Canvas(w, h, 4)
    ctx = c.ctx
    cx, cy, r = w / 2.0, h / 2.0 - 1, w / 2.0 - 4
    art.soft_shadow(c, lambda k: k.arc(cx, cy + 2, r, 0, 2 * math.pi), 2, 0, 0, (0, 0, 0, 0.6))
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    art.fill(ctx, art.radial(cx - r * 0.3, cy - r * 0.4, 0, r * 1.3,
                             [(0, "#FFFFFF"), (0.6, "moon"), (1, "mist")]), preserve=True)
    art.stroke(ctx, art.rgb("midnight", 0.7), 1.2)
    ctx.arc(cx, cy, r * 0.38, 0, 2 * math.pi)
    art.fill(ctx, "teal")
    return c.image()


def radio(on):
    """A chooser row's mark: an empty ring, or the ring filled teal with a check."""
    w, h = SIZES["radio"]
    c = art.Canvas(w, h, 4)
    ctx = c.ctx
    cx, cy, r = w / 2.0, h / 2.0, w / 2.0 - 3
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    if on:
        art.fill(ctx, art.linear(0, cy - r, 0, cy + r, [(0, art.shade("teal", 0.2)), (1, "teal-deep")]),
                 preserve=True)
        art.stroke(ctx, art.rgb("midnight", 0.7), 1.5)
        ctx.move_to(cx - r * 0.45, cy + r * 0.02)
        ctx.line_to(cx - r * 0.1, cy + r * 0.38)
        ctx.line_to(cx + r * 0.5, cy - r * 0.35)
        ctx.set_line_cap(1)
        ctx.set_line_join(1)
        art.stroke(ctx, "midnight", 3.2)
    else:
        art.fill(ctx, art.rgb("midnight", 0.5), preserve=True)
        art.stroke(ctx, "mist", 2)
    return c.image()


# The turn clock's dial on the platform button: its middle and radius, where the badge stands.
KIVO_CLOCK_RADIUS = 15


def kivo_clock_centre():
    w, h = SIZES["kivo"]
    return w / 2.0, h / 2.0 - 1.5


def kivo_button(pressed, clock=False):
    """The platform button: a violet tab with the platform's badge near the top edge, whole on
    the screen with its rim and shadow. With clock, the face the turn clock runs on: the badge's
    place taken by a dark dial with a light rim, for the clock's pie to fill."""
    w, h = SIZES["kivo"]
    c = art.Canvas(w, h, 4)
    ctx = c.ctx
    down = 2 if pressed else 0
    art.soft_shadow(c, lambda k: art.rounded_rect(k, 4, 3, w - 8, h - 9, 14), 2.5, 0, 2,
                    (0, 0, 0, 0.6))
    art.rounded_rect(ctx, 4, 3 + down, w - 8, h - 9 - down, 14)
    face = "#3A2690" if pressed else "violet"
    art.fill(ctx, art.linear(0, 0, 0, h, [(0, art.shade(face, -0.2)), (1, art.shade(face, 0.15))]),
             preserve=True)
    art.stroke(ctx, art.rgb("amber-light", 0.9), 2)
    if clock:
        cx, cy = kivo_clock_centre()
        ctx.new_path()
        ctx.arc(cx, cy, KIVO_CLOCK_RADIUS + 1.5, 0, 2 * math.pi)
        art.fill(ctx, art.rgb("midnight", 0.85), preserve=True)
        art.stroke(ctx, art.rgb("amber-light", 0.9), 1.5)
        return c.image()
    platform_art.badge(c, w / 2.0, h / 2.0 - 1.5 + down, h * 0.32)
    return c.image()


# The bubble's body keeps this margin inside its tiles on every side: an arrow tile fills it with
# its tail, so the tail stands out of the body's edge as part of the same outline.
BUBBLE_MARGIN = 8


def _bubble_body(ctx, w, h, r):
    m = BUBBLE_MARGIN
    art.rounded_rect(ctx, m, m, w - 2 * m, h - 2 * m, r)


def _bubble_tail(ctx, ox, oy, t, side, face, edge):
    """One arrow tile: the body's edge strip with a tail standing out of it into the margin, filled
    and outlined as one shape. side is where the tail points: "left", "right", "top", "bottom"."""
    m, a, tip = BUBBLE_MARGIN, 2, 1.0
    # In tile coordinates with the tail pointing up: the edge at y m, the tail's base from a to
    # t - a, its tip at (t / 2, tip); the other sides are this turned.
    outline = [(0, m), (a, m), (t / 2.0, tip), (t - a, m), (t, m)]
    body = outline + [(t, t), (0, t)]

    def place(points):
        out = []
        for x, y in points:
            if side == "bottom":
                x, y = x, t - y
            elif side == "left":
                x, y = y, x
            elif side == "right":
                x, y = t - y, x
            out.append((ox + x, oy + y))
        return out

    art.polygon(ctx, place(body))
    art.fill(ctx, face)
    line = place(outline)
    ctx.move_to(*line[0])
    for p in line[1:]:
        ctx.line_to(*p)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    art.stroke(ctx, edge, 2)


def bubble(part):
    """Speech-bubble pieces on tiles of 16 pixels: "frame" is the 3 x 3 grid of corners, edges and
    centre; "side" the arrows out of the left and right edges (left-up, right-up, left-down,
    right-down); "ends" those out of the top and bottom (top-left, top-right, bottom-left,
    bottom-right). The body stands BUBBLE_MARGIN inside the tiles; an arrow's tail fills that
    margin, so it reads as one shape with the body in the body's own colours."""
    t = SIZES["bubble_tile"][0]
    c = art.Canvas(3 * t if part == "frame" else 2 * t, 3 * t if part == "frame" else 2 * t, 4)
    ctx = c.ctx
    face = art.rgb("moon")
    edge = art.rgb("amber", 1.0)
    if part == "frame":
        _bubble_body(ctx, 3 * t, 3 * t, t - BUBBLE_MARGIN - 1)
        art.fill(ctx, face, preserve=True)
        art.stroke(ctx, edge, 2)
        return c.image()
    for k in range(4):
        ox, oy = (k % 2) * t, (k // 2) * t
        ctx.save()
        ctx.rectangle(ox, oy, t, t)
        ctx.clip()
        if part == "side":
            _bubble_tail(ctx, ox, oy, t, "left" if k % 2 == 0 else "right", face, edge)
        else:
            _bubble_tail(ctx, ox, oy, t, "top" if k < 2 else "bottom", face, edge)
        ctx.restore()
    return c.image()


def avatar():
    """The default avatar of a player without a picture: a friendly silhouette, head and shoulders
    in moon white, on a rounded violet tile lit from the top left, with a thin gold rim. It is a
    square like the pictures that replace it, so a row keeps its look when one arrives."""
    w, h = SIZES["avatar"]
    c = art.Canvas(w, h, 4)
    ctx = c.ctx
    m, r = 2.0, w * 0.2

    def tile(k):
        art.rounded_rect(k, m, m, w - 2 * m, h - 2 * m, r)

    art.soft_shadow(c, tile, 1.5, 0, 1.5, (0, 0, 0, 0.5))
    tile(ctx)
    art.fill(ctx, art.linear(0, m, 0, h - m, [(0, art.shade("violet", 0.25)), (0.55, "violet"),
                                              (1, "indigo")]), preserve=True)
    ctx.save()
    ctx.clip()
    # The silhouette: the head, and the shoulders cut off by the tile's lower edge.
    cx = w / 2.0
    ctx.arc(cx, h * 0.40, w * 0.17, 0, 2 * math.pi)
    art.fill(ctx, art.rgb("moon", 0.92))
    ctx.save()
    ctx.translate(cx, h * 0.98)
    ctx.scale(1, 0.78)
    ctx.arc(0, 0, w * 0.33, math.pi, 2 * math.pi)
    ctx.restore()
    art.fill(ctx, art.rgb("moon", 0.92))
    # The gloss on the upper half.
    ctx.save()
    ctx.translate(w * 0.5, h * 0.12)
    ctx.scale(1, 0.45)
    ctx.arc(0, 0, w * 0.45, 0, 2 * math.pi)
    ctx.restore()
    art.fill(ctx, art.rgb("#FFFFFF", 0.14))
    ctx.restore()
    tile(ctx)
    art.stroke(ctx, art.rgb("gold", 0.95), 2.0)
    return c.image()


def menu_set(size):
    s = SIZES
    out = [
        ("menu-backdrop-landscape.jpg", lambda: platform_art.background(*s["page_landscape"], 31)),
        ("menu-backdrop-portrait.jpg", lambda: platform_art.background(*s["page_portrait"], 32)),
        ("menu-panel-landscape.png", lambda: platform_art.panel(*s["panel_landscape"][:1], False,
                                                                s["panel_landscape"][1])),
        ("menu-panel-portrait.png", lambda: platform_art.panel(*s["panel_portrait"][:1], False,
                                                               s["panel_portrait"][1])),
        ("menu-dialog-landscape.png", lambda: platform_art.dialog(*s["dialog_landscape"])),
        ("menu-dialog-portrait.png", lambda: platform_art.dialog(*s["dialog_portrait"])),
        ("menu-button.png", lambda: _button("normal", "button")),
        ("menu-button-down.png", lambda: _button("pressed", "button")),
        ("menu-button-alt.png", lambda: _button("secondary", "button")),
        ("menu-button-alt-down.png", lambda: _button("pressed", "button", SECONDARY_PRESSED)),
        ("menu-button-go.png", lambda: _button("selected", "button")),
        ("menu-button-go-down.png", lambda: _button("pressed", "button", TEAL_PRESSED)),
        ("menu-chip.png", lambda: _button("secondary", "button_small")),
        ("menu-chip-down.png", lambda: _button("pressed", "button_small", SECONDARY_PRESSED)),
        # A page's main action at the small size, and the picked tab of a row of tabs.
        ("menu-chip-main.png", lambda: _button("normal", "button_small")),
        ("menu-chip-main-down.png", lambda: _button("pressed", "button_small")),
        ("menu-tab-on.png", lambda: _button("selected", "button_small")),
        ("menu-card-main.png", lambda: _button("normal", "button_card_main")),
        ("menu-card-main-down.png", lambda: _button("pressed", "button_card_main")),
        ("menu-card-alt.png", lambda: _button("secondary", "button_card_alt")),
        ("menu-card-alt-down.png", lambda: _button("pressed", "button_card_alt", SECONDARY_PRESSED)),
        ("menu-back.png", lambda: round_button(False)),
        ("menu-field.png", field),
        ("toggle-off.png", lambda: toggle(False)),
        ("toggle-on.png", lambda: toggle(True)),
        ("menu-row.png", lambda: platform_art.list_row(False, *s["row"])),
        ("menu-row-selected.png", lambda: platform_art.list_row(True, *s["row"])),
        ("kivo-button.png", lambda: kivo_button(False)),
        ("kivo-button-down.png", lambda: kivo_button(True)),
        ("kivo-clock.png", lambda: kivo_button(False, clock=True)),
        ("bubble-frame.png", lambda: bubble("frame")),
        ("bubble-side.png", lambda: bubble("side")),
        ("bubble-ends.png", lambda: bubble("ends")),
        ("avatar-icon.png", avatar),
        ("qv-icon-trophy.png", lambda: platform_art.icon("trophy", "amber", s["trophy"][0])),
        ("slider-track.png", slider_track),
        ("slider-knob.png", slider_knob),
        ("radio-on.png", lambda: radio(True)),
        ("radio-off.png", lambda: radio(False)),
        # The match chat: the backlog's well in each area, the players' details and their second row.
        ("chat-well-landscape.png", lambda: platform_art.list_row(False, 500, 252)),
        ("chat-well-portrait.png", lambda: platform_art.list_row(False, 332, 404)),
        ("chat-details-landscape.png", lambda: platform_art.dialog(500, 196)),
        ("chat-details-portrait.png", lambda: platform_art.dialog(332, 248)),
        ("chat-details-more-landscape.png", lambda: platform_art.list_row(False, 500, 64)),
        ("chat-details-more-portrait.png", lambda: platform_art.list_row(False, 332, 112)),
    ]
    out += shop_set()
    return out


def shop_set():
    """The shop's rows and cards for both areas, their small buttons and the coins."""
    s = SIZES
    out = [("shop-coin.png", lambda: platform_art.icon("coin", "gold", s["coin"][0])),
           ("shop-coin-large.png", lambda: platform_art.icon("coin", "gold", s["coin_large"][0]))]
    for area in ("landscape", "portrait"):
        out += [
            ("shop-row-%s.png" % area, lambda a=area: platform_art.list_row(False, *s["shop_row_" + a])),
            ("shop-card-%s.png" % area, lambda a=area: platform_art.list_row(True, *s["shop_card_" + a])),
            ("shop-button-%s.png" % area, lambda a=area: _button("normal", "shop_button_" + a)),
            ("shop-button-%s-down.png" % area, lambda a=area: _button("pressed", "shop_button_" + a)),
            ("shop-button-alt-%s.png" % area, lambda a=area: _button("secondary", "shop_button_" + a)),
            ("shop-button-alt-%s-down.png" % area,
             lambda a=area: _button("pressed", "shop_button_" + a, SECONDARY_PRESSED)),
        ]
    return out
