"""Reference BER encodings made with pyasn1, for the protocol codec's tests.

Usage: ber_reference.py EXPR [EXPR ...]; prints the hex of each encoded value, one a line.
An expression is Python over the helpers below, each giving a pyasn1 value:
  I(n, v) INT element [n]             L(n, v) LONG element [n]
  S(n, text) STR [n], UTF-8 form      S2(n, text) STR [n], two-octet form
  B(n, data) BYTES [n]                FL(n, [ints]) LIST OF INT as the field classes write it
  HL(n, [ints]) LIST OF INT, [n] constructed (hand codec)
  SL(n, [texts]) LIST OF STR as the field classes write it
  G(n, [elements]) a constructed group [n]     R([elements]) a record (universal SEQUENCE)
  RL(n, [records]) LIST OF record, [n] constructed
  M(type, [elements]) a message of that type
Values are pyasn1's DER encodings with implicit context tags; where pyasn1 cannot model a form
(raw lists of universal entries) the content is pyasn1's and only the wrapping is joined here.
"""
import sys

from pyasn1.codec.der import encoder
from pyasn1.type import char, namedtype, tag, univ


def _ctx(n, constructed=False):
    fmt = tag.tagFormatConstructed if constructed else tag.tagFormatSimple
    return tag.Tag(tag.tagClassContext, fmt, n)


def _implicit(value, n, constructed=False):
    return value.subtype(implicitTag=_ctx(n, constructed))


def _integer_tlv(v):
    # pyasn1 0.4.8 writes a redundant 0xFF before -2^(8k-1) (-128 as ff 80); X.690 8.3.2 wants the
    # minimal form, so that one octet is dropped again. Every other octet is pyasn1's.
    tlv = encoder.encode(univ.Integer(v))
    content = tlv[2:]
    if len(content) >= 2 and content[0] == 0xFF and content[1] & 0x80:
        content = content[1:]
    return b'\x02' + bytes([len(content)]) + content


def I(n, v):
    return _implicit(univ.OctetString(_integer_tlv(v)[2:]), n)


L = I


def _utf8(text):
    # Each 16-bit unit on its own: a surrogate half is its own three-octet sequence.
    return text.encode('utf-8', 'surrogatepass')


def S(n, text):
    return _implicit(univ.OctetString(_utf8(text)), n)


def S2(n, text):
    # Units up to U+00FF are their UTF-8 form. Above, only the low 8 bits count, still written as
    # two octets: a low byte of 0x80 or more is its UTF-8 form, a smaller one the two-octet
    # (overlong) sequence, which Python's codec cannot produce.
    out = b''
    for c in text:
        u = ord(c)
        if u <= 0xFF:
            out += c.encode('utf-8')
        elif u & 0xFF >= 0x80:
            out += chr(u & 0xFF).encode('utf-8')
        else:
            out += bytes([0xC0 | ((u & 0xFF) >> 6), 0x80 | (u & 0x3F)])
    return _implicit(univ.OctetString(out), n)


def B(n, data):
    return _implicit(univ.OctetString(bytes(data)), n)


def FL(n, values):
    body = b''.join(_integer_tlv(v) for v in values)
    return _implicit(univ.OctetString(body), n)


def SL(n, texts):
    body = b''.join(encoder.encode(char.UTF8String(_utf8(t))) for t in texts)
    return _implicit(univ.OctetString(body), n)


def HL(n, values):
    return _Raw(_identifier(n), [_Octets(_integer_tlv(v)) for v in values])


class _Octets:
    def __init__(self, octets):
        self.octets = octets


def _sequence(elements, n=None):
    # The tag goes on the type before the values: pyasn1 does not carry values through subtype().
    types = namedtype.NamedTypes(*[namedtype.NamedType('e%d' % i, e.clone()) for i, e in enumerate(elements)])
    attrs = {'componentType': types}
    if n is not None:
        attrs['tagSet'] = univ.Sequence.tagSet.tagImplicitly(_ctx(n, True))
    seq = type('Seq', (univ.Sequence,), attrs)()
    for i, e in enumerate(elements):
        seq['e%d' % i] = e
    return seq


class _Raw:
    """A constructed value whose content holds an element pyasn1 cannot model (a list of raw TLVs)."""

    def __init__(self, identifier, elements):
        self.identifier, self.elements = identifier, elements


def _identifier(n):
    return bytes([0xA0 | n]) if n < 31 else bytes([0xBF, n])


def _container(elements, n):
    if any(isinstance(e, _Raw) for e in elements):
        return _Raw(_identifier(n) if n is not None else b'\x30', elements)
    return _sequence(elements, n)


def R(elements):
    return _container(elements, None)


def G(n, elements):
    return _container(elements, n)


def RL(n, records):
    return _Raw(_identifier(n), records)


def M(type_number, elements):
    return _container(elements, type_number)


def _length(n):
    if n < 0x80:
        return bytes([n])
    octets = n.to_bytes((n.bit_length() + 7) // 8, 'big')
    return bytes([0x80 | len(octets)]) + octets


def _encode(value):
    if isinstance(value, _Octets):
        return value.octets
    if isinstance(value, _Raw):
        body = b''.join(_encode(e) for e in value.elements)
        return value.identifier + _length(len(body)) + body
    return encoder.encode(value)


def main():
    for expr in sys.argv[1:]:
        print(_encode(eval(expr)).hex())


if __name__ == '__main__':
    main()
