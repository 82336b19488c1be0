"""The development server's own BER codec: the byte forms the game client speaks.

Values of both directions are built and read here; what each message holds is in catalogue.py.
Texts are Python strings of 16-bit units (a character above U+FFFF is split into its two
surrogate halves first, see units()), so a lone surrogate half is a text like any other.
Every reader is bounded by the octets it was given and answers bad input with ProtocolError.
"""

import re

MAX_MESSAGE = 32 * 1024 * 1024  # a whole message, identifier and length octets included
MAX_TYPE = 127                   # message types use the one- and two-octet identifier forms
INT_MIN, INT_MAX = -(1 << 31), (1 << 31) - 1
LONG_MAX = (1 << 63) - 1


class ProtocolError(Exception):
    """Malformed, truncated or out-of-range input, or a value that has no wire form."""


def units(text):
    """The text as 16-bit units, one character per unit (surrogate halves kept apart)."""
    raw = text.encode('utf-16-le', 'surrogatepass')
    return ''.join(chr(raw[i] | raw[i + 1] << 8) for i in range(0, len(raw), 2))


def two_octet_image(text):
    """What a text becomes after the two-octet form: units above U+00FF keep their low 8 bits."""
    return ''.join(c if ord(c) < 0x80 else chr(ord(c) & 0xFF) for c in units(text))


# ---- writers -------------------------------------------------------------------------------

def length_octets(n):
    if n < 0 or n > 0x7FFFFFFF:
        raise ProtocolError('length %d has no BER form' % n)
    if n < 0x80:
        return bytes([n])
    body = n.to_bytes((n.bit_length() + 7) // 8, 'big')
    return bytes([0x80 | len(body)]) + body


def int_content(v):
    """INT form: the count octet and the fewest two's complement octets that hold v with its sign."""
    if not isinstance(v, int) or isinstance(v, bool) or v < INT_MIN or v > INT_MAX:
        raise ProtocolError('INT out of range: %r' % (v,))
    n = 1
    while not -(1 << (8 * n - 1)) <= v < (1 << (8 * n - 1)):
        n += 1
    return bytes([n]) + (v & ((1 << (8 * n)) - 1)).to_bytes(n, 'big')


def long_content(v):
    """LONG form: 0 to 2^63 - 1 in the fewest octets, a leading 0x00 before a set top bit."""
    if not isinstance(v, int) or isinstance(v, bool) or v < 0 or v > LONG_MAX:
        raise ProtocolError('LONG out of range: %r' % (v,))
    n = max(1, (v.bit_length() + 8) // 8)
    return bytes([n]) + v.to_bytes(n, 'big')


def utf8_octets(text):
    out = bytearray()
    for c in units(text):
        u = ord(c)
        if u < 0x80:
            out.append(u)
        elif u < 0x800:
            out += bytes([0xC0 | (u >> 6), 0x80 | (u & 0x3F)])
        else:
            out += bytes([0xE0 | (u >> 12), 0x80 | ((u >> 6) & 0x3F), 0x80 | (u & 0x3F)])
    return bytes(out)


def two_octet_octets(text):
    out = bytearray()
    for c in units(text):
        u = ord(c)
        if u < 0x80:
            out.append(u)
        else:
            out += bytes([0xC0 | ((u & 0xFF) >> 6), 0x80 | (u & 0x3F)])
    return bytes(out)


def str_content(text, form='utf8'):
    if not isinstance(text, str):
        raise ProtocolError('STR needs a text: %r' % (text,))
    body = utf8_octets(text) if form == 'utf8' else two_octet_octets(text)
    return length_octets(len(body)) + body


def bytes_content(data):
    data = bytes(data)
    return length_octets(len(data)) + data


def int_list_content(values):
    """The entries of a LIST OF INT: 0x02 and the INT form of each."""
    return b''.join(b'\x02' + int_content(x) for x in values)


def str_list_content(texts):
    """The entries of a LIST OF STR: 0x0c and the UTF-8 STR form of each."""
    return b''.join(b'\x0c' + str_content(x, 'utf8') for x in texts)


def tlv(identifier, body):
    return bytes(identifier) + length_octets(len(body)) + body


def message_identifier(t):
    if not isinstance(t, int) or t < 0 or t > MAX_TYPE:
        raise ProtocolError('message type %r has no identifier' % (t,))
    return bytes([0xA0 | t]) if t < 31 else bytes([0xBF, t])


def element_identifier(n, constructed=False):
    if not isinstance(n, int) or n < 0 or n > 30:
        raise ProtocolError('element number %r has no one-octet identifier' % (n,))
    return bytes([(0xA0 if constructed else 0x80) | n])


def date_text(v):
    """Six ints (year, month, day, hour, minute, second) as the text "day.month.year h:m:s"."""
    year, month, day, hour, minute, second = check_six(v)
    return '%d.%d.%d %d:%d:%d' % (day, month, year, hour, minute, second)


def check_six(v):
    if not isinstance(v, (list, tuple)) or len(v) != 6:
        raise ProtocolError('a date needs six ints: %r' % (v,))
    for x in v:
        int_content(x)
    return tuple(v)


# ---- readers -------------------------------------------------------------------------------

class Reader:
    """A cursor over data[pos:end]; nothing is ever read at or beyond end."""

    def __init__(self, data, pos=0, end=None):
        self.data = data
        self.pos = pos
        self.end = len(data) if end is None else end

    def left(self):
        return self.end - self.pos

    def octet(self):
        if self.pos >= self.end:
            raise ProtocolError('cut at octet %d' % self.pos)
        b = self.data[self.pos]
        self.pos += 1
        return b

    def peek(self):
        if self.pos >= self.end:
            raise ProtocolError('cut at octet %d' % self.pos)
        return self.data[self.pos]

    def take(self, n):
        if n < 0 or n > self.left():
            raise ProtocolError('%d octets announced, %d left' % (n, self.left()))
        out = bytes(self.data[self.pos:self.pos + n])
        self.pos += n
        return out

    def length(self):
        """A definite BER length in its minimal form."""
        first = self.octet()
        if first < 0x80:
            return first
        n = first & 0x7F
        if n == 0:
            raise ProtocolError('indefinite length')
        if n > 4:
            raise ProtocolError('%d length octets' % n)
        body = self.take(n)
        value = int.from_bytes(body, 'big')
        if body[0] == 0 or value < 0x80 or value > 0x7FFFFFFF:
            raise ProtocolError('length not in its minimal form or beyond 31 bits')
        return value

    def sub(self):
        """A length, then a reader over that many octets (which must be at hand)."""
        n = self.length()
        if n > self.left():
            raise ProtocolError('%d octets announced, %d left' % (n, self.left()))
        inner = Reader(self.data, self.pos, self.pos + n)
        self.pos += n
        return inner

    def int_value(self, limit=4, signed=True):
        body = self.sub()
        n = body.left()
        if n < 1 or n > limit:
            raise ProtocolError('integer of %d octets' % n)
        raw = body.take(n)
        return int.from_bytes(raw, 'big', signed=signed)

    def text(self, form='utf8'):
        body = self.sub()
        raw = body.take(body.left())
        return (utf8_units if form == 'utf8' else two_octet_units)(raw)

    def list_entries(self, texts=False):
        """The rest as the entries of a LIST OF INT (0x02 each) or of a LIST OF STR (0x0c each)."""
        want = 0x0C if texts else 0x02
        out = []
        while self.left():
            if self.octet() != want:
                raise ProtocolError('list entry without 0x%02x' % want)
            out.append(self.text('utf8') if texts else self.int_value(4))
        return out


def utf8_units(raw):
    """The client's reading rule of the UTF-8 form; a sequence cut by the end is refused."""
    out = []
    i = 0
    while i < len(raw):
        b = raw[i]
        if b & 0xE0 == 0xE0:
            if i + 2 >= len(raw):
                raise ProtocolError('three-octet unit cut')
            out.append(chr((b & 0x0F) << 12 | (raw[i + 1] & 0x3F) << 6 | (raw[i + 2] & 0x3F)))
            i += 3
        elif b & 0xC0 == 0xC0:
            if i + 1 >= len(raw):
                raise ProtocolError('two-octet unit cut')
            out.append(chr((b & 0x1F) << 6 | (raw[i + 1] & 0x3F)))
            i += 2
        else:
            out.append(chr(b & 0x7F))
            i += 1
    return ''.join(out)


def two_octet_units(raw):
    out = []
    i = 0
    while i < len(raw):
        b = raw[i]
        if b & 0xC0 == 0xC0:
            if i + 1 >= len(raw):
                raise ProtocolError('two-octet unit cut')
            out.append(chr((b & 0x03) << 6 | (raw[i + 1] & 0x7F)))
            i += 2
        else:
            out.append(chr(b))
            i += 1
    return ''.join(out)


def parse_date_text(text):
    """"d.m.y h:m:s" to (year, month, day, hour, minute, second)."""
    m = re.fullmatch(r'(-?\d+)\.(-?\d+)\.(-?\d+) (-?\d+):(-?\d+):(-?\d+)', text, re.ASCII)
    if not m:
        raise ProtocolError('not a date text: %r' % text)
    day, month, year, hour, minute, second = (int(x) for x in m.groups())
    return check_six((year, month, day, hour, minute, second))


def read_identifier(r):
    """A message identifier: class bits 0xA0, one octet for 0..30, 0xBF t for 31..127."""
    first = r.octet()
    if first & 0xE0 != 0xA0:
        raise ProtocolError('identifier 0x%02x is not context constructed' % first)
    if first & 0x1F != 0x1F:
        return first & 0x1F
    t = r.octet()
    if t < 31 or t > MAX_TYPE:
        raise ProtocolError('identifier 0xbf 0x%02x is not a message type' % t)
    return t


def message_length(data):
    """Size of the whole message at the start of data, None while its header is not all here.

    The header must be a message identifier and a definite length; a message over MAX_MESSAGE
    or an unreadable header raises ProtocolError (the caller closes that connection).
    """
    r = Reader(data)
    try:
        read_identifier(r)
        n = r.length()
    except ProtocolError:
        # A header cut by the end of what is at hand is not yet an error.
        if _header_incomplete(data):
            return None
        raise
    total = r.pos + n
    if total > MAX_MESSAGE:
        raise ProtocolError('message of %d octets is over the limit' % total)
    return total


def _header_incomplete(data):
    if len(data) < 1 or (data[0] & 0x1F == 0x1F and len(data) < 2):
        return data[:1] == b'' or data[0] & 0xE0 == 0xA0
    if data[0] & 0xE0 != 0xA0:
        return False
    at = 2 if data[0] & 0x1F == 0x1F else 1
    if data[0] & 0x1F == 0x1F and not 31 <= data[1] <= MAX_TYPE:
        return False
    if len(data) <= at:
        return True
    first = data[at]
    if first < 0x80:
        return False
    n = first & 0x7F
    return 1 <= n <= 4 and len(data) < at + 1 + n
