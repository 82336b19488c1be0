"""The text notation of values that the codec tests use, built with the server's own codec.

  I(n, v) INT [n]        L(n, v) LONG [n]        S(n, text) STR [n], UTF-8 form
  S2(n, text) STR [n], two-octet form           B(n, data) BYTES [n]
  FL(n, [ints]) LIST OF INT, [n] primitive      HL(n, [ints]) LIST OF INT, [n] constructed
  SL(n, [texts]) LIST OF STR                     G(n, [elements]) a group [n]
  R([elements]) a record (0x30)                  RL(n, [records]) LIST OF record, [n] constructed
  M(type, [elements]) a message

An expression is parsed, never run: only these calls, lists, ints, texts, byte literals, a unary
minus and text or list repetition with '*' and joining with '+' are accepted.
"""

import ast

import ber
from ber import ProtocolError

MAX_EXPRESSION = 1 << 16
MAX_BUILT = 1 << 22  # octets or units a repetition may build


class Node:
    def __init__(self, helper, number, value):
        self.helper, self.number, self.value = helper, number, value


_HELPERS = {'I': 2, 'L': 2, 'S': 2, 'S2': 2, 'B': 2, 'FL': 2, 'HL': 2, 'SL': 2, 'G': 2, 'R': 1,
            'RL': 2, 'M': 2}


def parse(text):
    if len(text) > MAX_EXPRESSION:
        raise ProtocolError('expression too long')
    try:
        tree = ast.parse(text, mode='eval')
    except (SyntaxError, ValueError) as e:
        raise ProtocolError('not an expression: %s' % e)
    node = _eval(tree.body, 0)
    if not isinstance(node, Node):
        raise ProtocolError('the expression is not a value of the notation')
    return node


def _eval(t, depth):
    if depth > 32:
        raise ProtocolError('expression nested too deep')
    if isinstance(t, ast.Constant) and isinstance(t.value, (int, str, bytes)) and not isinstance(t.value, bool):
        return t.value
    if isinstance(t, (ast.List, ast.Tuple)):
        return [_eval(e, depth + 1) for e in t.elts]
    if isinstance(t, ast.UnaryOp) and isinstance(t.op, ast.USub):
        v = _eval(t.operand, depth + 1)
        if isinstance(v, int):
            return -v
    if isinstance(t, ast.BinOp) and isinstance(t.op, (ast.Mult, ast.Add)):
        a, b = _eval(t.left, depth + 1), _eval(t.right, depth + 1)
        if isinstance(t.op, ast.Add) and type(a) is type(b) and isinstance(a, (int, str, bytes, list)):
            if not isinstance(a, int) and len(a) + len(b) > MAX_BUILT:
                raise ProtocolError('value too large')
            return a + b
        if isinstance(t.op, ast.Mult):
            if isinstance(b, (str, bytes, list)) and isinstance(a, int):
                a, b = b, a
            if isinstance(a, (str, bytes, list)) and isinstance(b, int):
                if len(a) * max(b, 0) > MAX_BUILT:
                    raise ProtocolError('value too large')
                return a * b
            if isinstance(a, int) and isinstance(b, int) and abs(a) < (1 << 64) and abs(b) < (1 << 64):
                return a * b
    if isinstance(t, ast.Call) and isinstance(t.func, ast.Name) and t.func.id in _HELPERS and not t.keywords:
        args = [_eval(a, depth + 1) for a in t.args]
        if len(args) != _HELPERS[t.func.id]:
            raise ProtocolError('%s takes %d arguments' % (t.func.id, _HELPERS[t.func.id]))
        if t.func.id == 'R':
            return Node('R', None, _nodes(args[0]))
        number = args[0]
        if not isinstance(number, int):
            raise ProtocolError('%s needs an element number' % t.func.id)
        value = args[1]
        if t.func.id in ('G', 'RL', 'M'):
            value = _nodes(value)
        return Node(t.func.id, number, value)
    raise ProtocolError('not allowed in an expression: %s' % type(t).__name__)


def _nodes(v):
    if not isinstance(v, list) or not all(isinstance(x, Node) for x in v):
        raise ProtocolError('a list of values is needed')
    return v


def encode(node):
    h, n, v = node.helper, node.number, node.value
    if h == 'M':
        return ber.tlv(ber.message_identifier(n), b''.join(encode(e) for e in v))
    if h == 'R':
        return ber.tlv(b'\x30', b''.join(encode(e) for e in v))
    ident = ber.element_identifier(n, constructed=h in ('HL', 'G', 'RL'))
    if h == 'I':
        return ident + ber.int_content(v)
    if h == 'L':
        return ident + ber.long_content(v)
    if h in ('S', 'S2'):
        return ident + ber.str_content(v, 'utf8' if h == 'S' else 'two')
    if h == 'B':
        if isinstance(v, list) and not all(isinstance(x, int) and 0 <= x < 256 for x in v):
            raise ProtocolError('B needs octets')
        if not isinstance(v, (list, bytes)):
            raise ProtocolError('B needs octets')
        return ident + ber.bytes_content(v)
    if h in ('FL', 'HL'):
        if not isinstance(v, list):
            raise ProtocolError('%s needs a list of ints' % h)
        return ber.tlv(ident, ber.int_list_content(v))
    if h == 'SL':
        if not isinstance(v, list):
            raise ProtocolError('SL needs a list of texts')
        return ber.tlv(ident, ber.str_list_content(v))
    if h in ('G', 'RL'):
        return ber.tlv(ident, b''.join(encode(e) for e in v))
    raise ProtocolError('unknown helper %s' % h)


def build(text):
    """The octets of an expression."""
    return encode(parse(text))


# ---- the other way: octets read back with the expression's own shape -----------------------

def decode(node, data):
    """Reads data with the kinds the expression names and returns the expression's values.

    The result has the shape of values(node), so decode(n, encode(n)) == values(n).
    """
    r = ber.Reader(data)
    out = _decode(node, r)
    if r.left():
        raise ProtocolError('%d octets after the value' % r.left())
    return out


def values(node):
    h, n, v = node.helper, node.number, node.value
    if h in ('M', 'R', 'G', 'RL'):
        return (h, n, [values(e) for e in v])
    if h == 'S':
        return (h, n, ber.units(v))
    if h == 'S2':
        return (h, n, ber.two_octet_image(v))
    if h == 'SL':
        return (h, n, [ber.units(x) for x in v])
    if h == 'B':
        return (h, n, bytes(v))
    return (h, n, v)


def _decode(node, r):
    h, n = node.helper, node.number
    if h == 'M':
        t = ber.read_identifier(r)
        if t != n:
            raise ProtocolError('type %d, not %d' % (t, n))
        return (h, n, _decode_children(node, r.sub()))
    if h == 'R':
        if r.octet() != 0x30:
            raise ProtocolError('record without 0x30')
        return (h, n, _decode_children(node, r.sub()))
    ident = r.octet()
    want = (0xA0 if h in ('HL', 'G', 'RL') else 0x80) | n
    if ident != want:
        raise ProtocolError('identifier 0x%02x, not 0x%02x' % (ident, want))
    if h in ('G', 'RL'):
        return (h, n, _decode_children(node, r.sub()))
    if h == 'I':
        return (h, n, r.int_value(4, signed=True))
    if h == 'L':
        return (h, n, r.int_value(8, signed=False))
    if h in ('S', 'S2'):
        return (h, n, r.text('utf8' if h == 'S' else 'two'))
    if h == 'B':
        body = r.sub()
        return (h, n, body.take(body.left()))
    return (h, n, r.sub().list_entries(texts=h == 'SL'))


def _decode_children(node, r):
    out = [_decode(child, r) for child in node.value]
    if r.left():
        raise ProtocolError('%d octets after the last element' % r.left())
    return out
