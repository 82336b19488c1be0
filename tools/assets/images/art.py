"""The drawing kit every image generator shares: the palette of assets/STYLE.md, a supersampled
Cairo canvas, gradients, soft shadows, glows, and writers that give the same bytes on every run.

Everything is drawn at SS times the target size and reduced with a box filter, so edges are
antialiased twice (by Cairo and by the reduction) and thin highlights keep their weight.
"""

import io
import math
import os

import cairo
import numpy
from PIL import Image, ImageFilter

SS = 3

# The named palette (assets/STYLE.md). Keep the two in step.
PALETTE = {
    "midnight": "#0E0B24",
    "night": "#1A1542",
    "indigo": "#2C2272",
    "violet": "#5B3FC4",
    "panel": "#1E2348",
    "panel-raised": "#2A3163",
    "panel-edge": "#5462B0",
    "row": "#252B57",
    "row-alt": "#20264E",
    "row-selected": "#4A3BA8",
    "moon": "#F4F1FF",
    "mist": "#CCC9EC",
    "amber": "#FFB53B",
    "amber-light": "#FFD98A",
    "amber-deep": "#D9820F",
    "teal": "#22D1C0",
    "teal-deep": "#0E8F86",
    "coral": "#FF5D6E",
    "coral-deep": "#B82B45",
    "mint": "#52D98A",
    "slate": "#565C80",
    "slate-deep": "#3A3E5E",
    "slate-text": "#C9CBE0",
    "gold": "#F7C948",
    "bronze": "#9C6A2E",
}


def rgb(name, alpha=1.0):
    """(r, g, b, a) floats of a palette name, a "#RRGGBB" text or a colour tuple."""
    if isinstance(name, tuple):
        return tuple(name[:3]) + (alpha * (name[3] if len(name) > 3 else 1.0),)
    text = PALETTE.get(name, name).lstrip("#")
    return (int(text[0:2], 16) / 255.0, int(text[2:4], 16) / 255.0, int(text[4:6], 16) / 255.0,
            alpha)


def mix(a, b, t):
    a, b = rgb(a) if isinstance(a, str) else a, rgb(b) if isinstance(b, str) else b
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(4))


def shade(colour, amount):
    """Lighter (amount > 0, towards white) or darker (amount < 0, towards black)."""
    colour = rgb(colour) if isinstance(colour, str) else colour
    target = (1.0, 1.0, 1.0, colour[3]) if amount > 0 else (0.0, 0.0, 0.0, colour[3])
    return mix(colour, target, abs(amount))


# ---------------------------------------------------------------------------------------------
# Canvas

class Canvas:
    """A Cairo ARGB surface SS times the size asked for; ctx draws in target pixels."""

    def __init__(self, width, height, ss=SS):
        self.width, self.height, self.ss = width, height, ss
        self.surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, width * ss, height * ss)
        self.ctx = cairo.Context(self.surface)
        self.ctx.scale(ss, ss)
        self.ctx.set_antialias(cairo.ANTIALIAS_BEST)

    def big(self):
        """The supersampled pixels as a straight-alpha RGBA PIL image."""
        return surface_image(self.surface)

    def paste_big(self, image, x=0, y=0):
        """Composites a supersampled RGBA image (at SS scale) over the canvas at target (x, y)."""
        over = image_surface(image)
        self.ctx.save()
        self.ctx.identity_matrix()
        self.ctx.set_source_surface(over, x * self.ss, y * self.ss)
        self.ctx.paint()
        self.ctx.restore()

    def image(self):
        return reduce(self.big(), self.width, self.height)


def surface_image(surface):
    surface.flush()
    w, h = surface.get_width(), surface.get_height()
    data = numpy.frombuffer(surface.get_data(), numpy.uint8).reshape(h, surface.get_stride())
    bgra = data[:, :w * 4].reshape(h, w, 4).astype(numpy.float64)
    alpha = bgra[:, :, 3:4]
    safe = numpy.where(alpha > 0, alpha, 1.0)
    colour = numpy.clip(numpy.rint(bgra[:, :, :3] * 255.0 / safe), 0, 255)
    colour = numpy.where(alpha > 0, colour, 0)
    out = numpy.concatenate([colour[:, :, 2:3], colour[:, :, 1:2], colour[:, :, 0:1], alpha], 2)
    return Image.fromarray(out.astype(numpy.uint8), "RGBA")


def image_surface(image):
    image = image.convert("RGBA")
    a = numpy.asarray(image).astype(numpy.float64)
    alpha = a[:, :, 3:4] / 255.0
    pre = numpy.rint(a[:, :, :3] * alpha)
    bgra = numpy.concatenate([pre[:, :, 2:3], pre[:, :, 1:2], pre[:, :, 0:1], a[:, :, 3:4]], 2)
    bgra = numpy.ascontiguousarray(bgra.astype(numpy.uint8))
    h, w = bgra.shape[:2]
    stride = cairo.ImageSurface.format_stride_for_width(cairo.FORMAT_ARGB32, w)
    buf = numpy.zeros((h, stride), numpy.uint8)
    buf[:, :w * 4] = bgra.reshape(h, w * 4)
    return cairo.ImageSurface.create_for_data(bytearray(buf.tobytes()), cairo.FORMAT_ARGB32, w, h,
                                              stride)


def reduce(image, width, height):
    """Box-filtered reduction in premultiplied space, so transparent edges do not go dark."""
    a = numpy.asarray(image.convert("RGBA")).astype(numpy.float64)
    alpha = a[:, :, 3:4] / 255.0
    pre = numpy.concatenate([a[:, :, :3] * alpha, a[:, :, 3:4]], 2)
    fy, fx = a.shape[0] // height, a.shape[1] // width
    pre = pre[:height * fy, :width * fx].reshape(height, fy, width, fx, 4).mean(axis=(1, 3))
    out_alpha = pre[:, :, 3:4] / 255.0
    safe = numpy.where(out_alpha > 0, out_alpha, 1.0)
    colour = numpy.where(out_alpha > 0, pre[:, :, :3] / safe, 0)
    out = numpy.concatenate([colour, pre[:, :, 3:4]], 2)
    return Image.fromarray(numpy.clip(numpy.rint(out), 0, 255).astype(numpy.uint8), "RGBA")


# ---------------------------------------------------------------------------------------------
# Paths and paints

def rounded_rect(ctx, x, y, w, h, r):
    r = max(0.0, min(r, w / 2.0, h / 2.0))
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 1.5 * math.pi)
    ctx.close_path()


def polygon(ctx, points):
    ctx.new_sub_path()
    ctx.move_to(*points[0])
    for p in points[1:]:
        ctx.line_to(*p)
    ctx.close_path()


def regular(cx, cy, radius, count, rotation=-math.pi / 2, ry=None):
    ry = radius if ry is None else ry
    return [(cx + radius * math.cos(rotation + 2 * math.pi * k / count),
             cy + ry * math.sin(rotation + 2 * math.pi * k / count)) for k in range(count)]


def star(cx, cy, outer, inner, count=5, rotation=-math.pi / 2):
    points = []
    for k in range(count * 2):
        r = outer if k % 2 == 0 else inner
        a = rotation + math.pi * k / count
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return points


def linear(x0, y0, x1, y1, stops):
    g = cairo.LinearGradient(x0, y0, x1, y1)
    for offset, colour in stops:
        g.add_color_stop_rgba(offset, *(rgb(colour) if isinstance(colour, str) else colour))
    return g


def radial(cx, cy, r0, r1, stops, fx=None, fy=None):
    g = cairo.RadialGradient(cx if fx is None else fx, cy if fy is None else fy, r0, cx, cy, r1)
    for offset, colour in stops:
        g.add_color_stop_rgba(offset, *(rgb(colour) if isinstance(colour, str) else colour))
    return g


def fill(ctx, source, preserve=False):
    if isinstance(source, (tuple, str)):
        ctx.set_source_rgba(*(rgb(source) if isinstance(source, str) else source))
    else:
        ctx.set_source(source)
    ctx.fill_preserve() if preserve else ctx.fill()


def stroke(ctx, source, width, preserve=False):
    ctx.set_line_width(width)
    if isinstance(source, (tuple, str)):
        ctx.set_source_rgba(*(rgb(source) if isinstance(source, str) else source))
    else:
        ctx.set_source(source)
    ctx.stroke_preserve() if preserve else ctx.stroke()


# ---------------------------------------------------------------------------------------------
# Effects on whole images (at the supersampled size)

def soft_shadow(canvas, draw_path, blur, dx=0.0, dy=0.0, colour=(0, 0, 0, 0.55), line=0.0):
    """Paints a blurred copy of a path under what follows: draw_path(ctx) adds the path, which
    is filled, or stroked with the width line when that is given."""
    mask = Canvas(canvas.width, canvas.height, canvas.ss)
    draw_path(mask.ctx)
    mask.ctx.set_source_rgba(*colour)
    if line:
        mask.ctx.set_line_width(line)
        mask.ctx.stroke()
    else:
        mask.ctx.fill()
    big = mask.big().filter(ImageFilter.GaussianBlur(blur * canvas.ss))
    shifted = Image.new("RGBA", big.size, (0, 0, 0, 0))
    shifted.paste(big, (int(round(dx * canvas.ss)), int(round(dy * canvas.ss))))
    canvas.paste_big(shifted)


def glow(canvas, draw_path, blur, colour, line=0.0):
    soft_shadow(canvas, draw_path, blur, 0, 0, colour, line)


def add_grain(image, seed, amount=3.0):
    a = numpy.asarray(image.convert("RGBA")).astype(numpy.float64)
    rng = numpy.random.default_rng(seed)
    n = rng.normal(0.0, amount, a.shape[:2])[:, :, None]
    a[:, :, :3] = numpy.clip(a[:, :, :3] + n, 0, 255)
    return Image.fromarray(numpy.rint(a).astype(numpy.uint8), "RGBA")


def text_path(ctx, text, family, size, x, y, weight=cairo.FONT_WEIGHT_BOLD, align=0.5):
    """Adds the outline of a line of text centred (align 0.5) on x with its baseline at y."""
    ctx.select_font_face(family, cairo.FONT_SLANT_NORMAL, weight)
    ctx.set_font_size(size)
    ext = ctx.text_extents(text)
    ctx.move_to(x - ext.x_advance * align, y)
    ctx.text_path(text)
    return ext


# ---------------------------------------------------------------------------------------------
# Writers: byte-identical output (no time stamps, fixed encoder settings)

def save_png(image, path):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    buf = io.BytesIO()
    image.save(buf, "PNG", optimize=False, compress_level=9)
    _write(path, buf.getvalue())


def save_jpg(image, path, background=(0, 0, 0), alpha_companion=False, quality=92):
    """A JPEG of the colours over the background; with alpha_companion also NAME_alpha.jpg, the
    alpha as a grey image, for packs that load their alpha separately."""
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    image = image.convert("RGBA")
    flat = Image.new("RGBA", image.size, background + (255,))
    flat.alpha_composite(image)
    if alpha_companion:
        # Colours bleed under transparent pixels so that filtering at the edge stays clean.
        flat = Image.composite(image, _bleed(image), image.getchannel("A").point(
            lambda v: 255 if v > 0 else 0))
    buf = io.BytesIO()
    flat.convert("RGB").save(buf, "JPEG", quality=quality, subsampling=0, optimize=False)
    _write(path, buf.getvalue())
    if alpha_companion:
        stem, ext = os.path.splitext(path)
        buf = io.BytesIO()
        image.getchannel("A").save(buf, "JPEG", quality=95, subsampling=0, optimize=False)
        _write(stem + "_alpha" + ext, buf.getvalue())


def _bleed(image):
    a = numpy.asarray(image).astype(numpy.float64)
    alpha = a[:, :, 3:4] / 255.0
    blurred = Image.fromarray(numpy.rint(a[:, :, :3] * alpha).astype(numpy.uint8), "RGB")
    weight = image.getchannel("A")
    blurred = numpy.asarray(blurred.filter(ImageFilter.GaussianBlur(6))).astype(numpy.float64)
    w = numpy.asarray(weight.filter(ImageFilter.GaussianBlur(6))).astype(numpy.float64)[:, :, None]
    colour = numpy.where(w > 0, blurred * 255.0 / numpy.maximum(w, 1e-6), 0)
    out = numpy.concatenate([numpy.clip(colour, 0, 255), numpy.full(alpha.shape, 255.0)], 2)
    return Image.fromarray(numpy.rint(out).astype(numpy.uint8), "RGBA")


def _write(path, data):
    tmp = "%s.tmp%d" % (path, os.getpid())
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)
