"""Screenshots read straight from an X server through Xlib (ctypes): a window's pixels as RGB
bytes, simple statistics over them, and a PPM copy for review."""
import ctypes
import ctypes.util
import os

_xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xlib.XOpenDisplay.restype = ctypes.c_void_p
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_xlib.XSetErrorHandler.restype = ctypes.c_void_p
_xlib.XSetErrorHandler.argtypes = [ctypes.c_void_p]


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


_xlib.XGetImage.restype = ctypes.POINTER(_XImage)
_xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_xlib.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
_ZPIXMAP = 2

# A window that goes away between the search and the read answers BadMatch or BadWindow; the
# default handler would end the test process, this one only lets the read come back empty.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
_xlib.XSetErrorHandler(ctypes.cast(_ERROR_HANDLER, ctypes.c_void_p))


class Image:
    """RGB pixels, rows top-down."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def region(self, left, top, right, bottom, step=2):
        """Every step-th pixel of the rectangle [left, right) x [top, bottom)."""
        for y in range(max(0, top), min(self.height, bottom), step):
            for x in range(max(0, left), min(self.width, right), step):
                yield self.pixel(x, y)

    def stats(self, left=0, top=0, right=None, bottom=None, lit=40):
        """Mean of each channel and the share of pixels with a channel above lit."""
        right = self.width if right is None else right
        bottom = self.height if bottom is None else bottom
        n = lit_count = 0
        sums = [0, 0, 0]
        for p in self.region(left, top, right, bottom):
            n += 1
            sums[0] += p[0]
            sums[1] += p[1]
            sums[2] += p[2]
            lit_count += 1 if max(p) > lit else 0
        n = max(n, 1)
        return {"r": sums[0] / n, "g": sums[1] / n, "b": sums[2] / n, "lit": lit_count / n}

    def summary(self, lit=40):
        """(mean of all channels, share of pixels with a channel above lit) over the whole image,
        at C speed."""
        n = self.width * self.height
        table = bytes(1 if v > lit else 0 for v in range(256))
        flags = self.rgb.translate(table)
        joined = 0
        for c in range(3):
            joined |= int.from_bytes(flags[c::3], "big")
        lit_pixels = joined.to_bytes(n, "big").count(1)
        return sum(self.rgb) / (3 * n), lit_pixels / n

    def lit_box(self, lit=40):
        """The smallest rectangle (left, top, right, bottom) holding every lit pixel; None if none."""
        box = None
        for y in range(0, self.height, 2):
            row = self.rgb[y * self.width * 3:(y + 1) * self.width * 3]
            for x in range(0, self.width, 2):
                if max(row[x * 3:x * 3 + 3]) > lit:
                    if box is None:
                        box = [x, y, x, y]
                    box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
        return box

    def save_ppm(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(b"P6\n%d %d\n255\n" % (self.width, self.height))
            out.write(self.rgb)


class Display:
    def __init__(self, name):
        self.handle = _xlib.XOpenDisplay(name.encode())
        if not self.handle:
            raise OSError("cannot open display " + name)

    def close(self):
        _xlib.XCloseDisplay(self.handle)

    def grab(self, window, left, top, width, height):
        """The window's pixels in the rectangle, or None when the window cannot be read."""
        image = _xlib.XGetImage(self.handle, window, left, top, width, height, 0xFFFFFFFF, _ZPIXMAP)
        _xlib.XSync(self.handle, 0)
        if not image:
            return None
        try:
            info = image.contents
            w, h, stride, bits = info.width, info.height, info.bytes_per_line, info.bits_per_pixel
            raw = ctypes.string_at(info.data, stride * h) if bits == 32 else None
        finally:
            _xlib.XDestroyImage(image)
        if raw is None:
            return None
        rgb = bytearray(w * h * 3)
        for y in range(h):
            row = raw[y * stride:y * stride + w * 4]
            # 24-bit TrueColor in 32-bit pixels, least significant byte first: B, G, R, pad.
            base = y * w * 3
            rgb[base:base + w * 3:3] = row[2::4]
            rgb[base + 1:base + w * 3:3] = row[1::4]
            rgb[base + 2:base + w * 3:3] = row[0::4]
        return Image(w, h, bytes(rgb))
