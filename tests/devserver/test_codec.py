"""The server's codec against the client's vector tables, pyasn1 and openssl, and mutated input."""
import os
import re
import subprocess
import tempfile
import unittest

from support import REFERENCE, SOURCE, ber, catalogue, expected, load_vectors, random_values, seeded
import notation


def pyasn1(expressions):
    expressions = list(expressions)
    out = subprocess.run(['/usr/bin/python3', REFERENCE] + expressions, capture_output=True, text=True,
                         check=True).stdout.split()
    assert len(out) == len(expressions)
    return out


def asn1parse(data):
    with tempfile.NamedTemporaryFile(suffix='.ber') as f:
        f.write(data)
        f.flush()
        return subprocess.run(['openssl', 'asn1parse', '-inform', 'DER', '-in', f.name], capture_output=True,
                              text=True)


def to_reference(row, values):
    """The notation of a catalogue message, for pyasn1 (texts as units, lists as the row marks them)."""
    parts = [_ref_element(n, k, ident, values[n], row.form) for n, k, ident in row.elements
             if n in values and not (k == 'FLAG' and not values[n])]
    return 'M(%d,[%s])' % (row.type, ','.join(parts))


def _text(v):
    return repr(ber.units(v)).replace('\\x', '\\u00')


def _ref_element(n, k, ident, v, form):
    if k == 'INT' or k == 'FLAG':
        return 'I(%d,%d)' % (n, 1 if k == 'FLAG' else v)
    if k == 'LONG':
        return 'L(%d,%d)' % (n, v)
    if k == 'STR':
        return '%s(%d,%s)' % ('S' if form == 'utf8' else 'S2', n, _text(v))
    if k == 'DATE':
        return _ref_element(n, 'STR', ident, ber.date_text(v), form)
    if k == 'BYTES':
        return 'B(%d,%s)' % (n, list(v))
    if k == 'DATETIME':
        return 'G(%d,[%s])' % (n, ','.join('I(%d,%d)' % (i, x) for i, x in enumerate(v)))
    if k == 'INTS':
        return '%s(%d,%s)' % ('HL' if ident & 0x20 else 'FL', n, list(v))
    if k == 'STRS':
        return 'SL(%d,[%s])' % (n, ','.join(_text(x) for x in v))
    rec = catalogue.RECORD_ROWS[k.split(':')[1]]
    if k.startswith('GROUP:'):
        return 'G(%d,[%s])' % (n, ','.join(_ref_element(m, kk, ii, v[m], form) for m, kk, ii in rec.elements if m in v))
    records = ['R([%s])' % ','.join(_ref_element(m, kk, ii, r[m], form) for m, kk, ii in rec.elements
                                    if m in r and not (kk == 'FLAG' and not r[m])) for r in v]
    return 'RL(%d,[%s])' % (n, ','.join(records))


def _patch_constructed_string_lists(row, values, hex_text):
    # pyasn1 writes a list of strings as a primitive [n]; the server marks every list it sends
    # constructed. Only that one identifier octet is changed in pyasn1's octets.
    data = bytearray.fromhex(hex_text)
    for n, k, ident in row.elements:
        if k == 'STRS' and ident & 0x20 and n in values:
            at = _element_offset(row, values, n)
            assert data[at] == 0x80 | n
            data[at] = ident
    return data.hex()


def _element_offset(row, values, number):
    message = catalogue.encode(row.direction, row.type, values)
    return catalogue.decode(row.direction, message).spans[number][0] - 1


class ClientVectors(unittest.TestCase):
    """Every vector of the client's codec tables, read from the data file both suites share."""

    @classmethod
    def setUpClass(cls):
        cls.vectors = load_vectors()
        assert len(cls.vectors) > 100

    def test_vectors_encode_to_the_octets_and_decode_to_their_values(self):
        refused = []
        references = pyasn1(v['reference'] for v in self.vectors)
        for v, reference in zip(self.vectors, references):
            with self.subTest(v['name']):
                node = notation.parse(v['reference'])
                try:
                    octets = notation.encode(node)
                except ber.ProtocolError:
                    refused.append(v['name'])
                    continue
                if v['octets']:
                    self.assertEqual(octets.hex(), v['octets'])
                self.assertEqual(octets.hex(), reference)
                self.assertEqual(notation.decode(node, octets), notation.values(node))
                self.assertEqual(ber.message_length(octets), len(octets))
        # The client's hand codec writes a LONG of 64 bits; the server writes only 0 to 2^63 - 1.
        self.assertEqual(refused, ['LONG of 64 bits'])

    def test_catalogue_reads_the_vectors_of_its_types(self):
        read = 0
        for v in self.vectors:
            octets = notation.build(v['reference']) if 'LONG of 64' not in v['name'] else None
            if octets is None:
                continue
            t = ber.read_identifier(ber.Reader(octets))
            for direction in (catalogue.TO_SERVER, catalogue.TO_CLIENT):
                r = catalogue.row(direction, t)
                if r is None:
                    continue
                try:
                    m = catalogue.decode(direction, octets)
                except ber.ProtocolError:
                    continue
                read += 1
                again = catalogue.encode(direction, t, m.elements)
                self.assertEqual(catalogue.decode(direction, again).elements, m.elements, v['name'])
                if _in_row_order(r, octets) and r.form == catalogue.UTF8:
                    self.assertEqual(again, octets, v['name'])
        self.assertGreater(read, 60)

    def test_data_file_matches_the_client_tables(self):
        # Until the client's tests read the data file too, its vectors must stay those of the tables.
        literal = re.compile(r'(?<![uLR\w])"((?:[^"\\\n]|\\.)*)"')
        sources = {}
        for v in self.vectors:
            if v['suite'] not in sources:
                with open(os.path.join(SOURCE, 'tests', 'net', v['suite'] + '.cpp')) as f:
                    text = f.read()
                joined = []
                for m in literal.finditer(text):
                    joined.append(re.sub(r'\\(.)', lambda e: e.group(1), m.group(1)))
                sources[v['suite']] = ''.join(joined)
            with self.subTest(v['name']):
                self.assertIn(v['reference'], sources[v['suite']])
                if v['octets']:
                    self.assertIn(v['octets'], sources[v['suite']].replace(' ', ''))


def _in_row_order(row, octets):
    """True when the elements come in the row's order (then encoding again gives the same octets)."""
    m = catalogue.decode(row.direction, octets)
    order = sorted(m.spans, key=lambda n: m.spans[n][0])
    listed = [n for n, _, _ in row.elements if n in m.spans]
    idents = all(octets[m.spans[n][0] - 1] == dict((e[0], e[2]) for e in row.elements)[n] for n in m.spans)
    return order == listed and idents


class CatalogueForms(unittest.TestCase):
    def test_every_server_message_in_pyasn1_and_openssl(self):
        rng = seeded('forms')
        rows = [r for (d, _), r in sorted(catalogue.ROWS.items()) if d == catalogue.TO_CLIENT]
        samples = [(r, random_values(rng, r)) for r in rows for _ in range(3)]
        expressions = [to_reference(r, v) for r, v in samples]
        references = pyasn1(expressions)
        for (r, values), reference in zip(samples, references):
            with self.subTest(r.name):
                octets = catalogue.encode(r.direction, r.type, values)
                self.assertEqual(octets.hex(), _patch_constructed_string_lists(r, values, reference))
                m = catalogue.decode(r.direction, octets)
                self.assertEqual(m.elements, expected(r, values, r.form))
        for r, values in samples[::3]:
            with self.subTest(r.name):
                result = asn1parse(catalogue.encode(r.direction, r.type, values))
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertNotIn('Error', result.stdout + result.stderr)

    def test_identifiers_of_lists_groups_and_scores(self):
        cases = [
            (87, {0: [{0: 1, 1: 2, 2: b'\0' * 16, 3: 9}]}, 'bf57'),
            (93, {0: 1, 1: []}, 'bf5d05 800101 a100'),
            (97, {0: 1, 1: 0, 2: []}, 'bf6108 800101 810100 a200'),
            (103, {0: 1, 1: 0, 2: '', 3: []}, 'bf670a 800101 810100 8200 a300'),
            (16, {1: [{0: 7, 1: [5]}]}, 'b00c a10a 3008 800107 8103020105'),
        ]
        for t, values, prefix in cases:
            octets = catalogue.encode(catalogue.TO_CLIENT, t, values).hex()
            self.assertTrue(octets.startswith(prefix.replace(' ', '')), (t, octets))
        player = {0: 1, 1: 'A', 2: '', 3: '', 4: '', 5: 0, 6: '', 7: {0: 0, 1: 3, 2: 9}, 8: 1, 9: 2, 10: 3, 11: 4,
                  12: 5}
        octets = catalogue.encode(catalogue.TO_CLIENT, 20, {3: [player]})
        self.assertIn(bytes.fromhex('a709800100810103820109'), octets)
        lobby = catalogue.encode(catalogue.TO_CLIENT, 8, {0: [{7: True, 0: 5, 1: '\u00e9'}]})
        self.assertEqual(lobby.hex(), 'a80ea00c300a 800105 8102c3a9 870101'.replace(' ', ''))

    def test_two_octet_and_utf8_texts(self):
        self.assertEqual(ber.str_content('\u00e9\u20ac', 'utf8').hex(), '05c3a9e282ac')
        self.assertEqual(ber.str_content('\u00e9\u20ac', 'two').hex(), '04c3a9c2ac')
        self.assertEqual(ber.str_content('\u00e9' * 100, 'two')[:2].hex(), '81c8')
        self.assertEqual(ber.str_content('\U0001F600', 'utf8').hex(), '06eda0bdedb880')
        self.assertEqual(ber.utf8_units(bytes.fromhex('eda0bd')), '\ud83d')
        self.assertEqual(ber.two_octet_units(bytes.fromhex('c2ac')), '\u00ac')

    def test_date_texts(self):
        self.assertEqual(ber.parse_date_text('24.12.2010 18:05:00'), (2010, 12, 24, 18, 5, 0))
        self.assertEqual(ber.date_text((2010, 12, 24, 18, 5, 0)), '24.12.2010 18:5:0')
        for bad in ('24.12.2010', '24.12.2010 18:05', '\u0663.1.2010 1:1:1', '1_0.1.2010 1:1:1',
                    '1.1.99999999999 1:1:1', ' 1.1.2010 1:1:1'):
            self.assertRaises(ber.ProtocolError, ber.parse_date_text, bad)

    def test_integers_and_lengths(self):
        ints = {0: '0100', 127: '017f', 128: '020080', 1001: '0203e9', -1: '01ff', -128: '0180', -129: '02ff7f',
                255: '0200ff', 256: '020100', -256: '02ff00', 2147483647: '047fffffff', -2147483648: '0480000000'}
        for v, h in ints.items():
            self.assertEqual(ber.int_content(v).hex(), h)
            self.assertEqual(ber.Reader(bytes.fromhex(h)).int_value(), v)
        self.assertEqual(ber.long_content((1 << 63) - 1).hex(), '087fffffffffffffff')
        self.assertEqual(ber.long_content(4294967296).hex(), '050100000000')
        self.assertEqual(ber.Reader(bytes.fromhex('01ff')).int_value(8, signed=False), 255)
        for bad in (1 << 31, -(1 << 31) - 1, True, 'x'):
            self.assertRaises(ber.ProtocolError, ber.int_content, bad)
        for bad in (-1, 1 << 63):
            self.assertRaises(ber.ProtocolError, ber.long_content, bad)
        for n, h in ((127, '7f'), (128, '8180'), (200, '81c8'), (1000, '8203e8'), (65536, '83010000')):
            self.assertEqual(ber.length_octets(n).hex(), h)
        for bad in ('05', '0501', '80', '85 0000000001', '81 05', '82 0080', '84 80000000', '82 01'):
            self.assertRaises(ber.ProtocolError, ber.Reader(bytes.fromhex(bad)).int_value)

    def test_framing(self):
        cases = [('a505', 7), ('a58201', None), ('a5', None), ('', None), ('bf2c038001ff', 6), ('bf2c', None),
                 ('bf', None), ('a584 01fffffa', 32 * 1024 * 1024), ('a584 01fffffb', 'error'),
                 ('a585 0000000001', 'error'), ('a580', 'error'), ('8005', 'error'), ('bf05', 'error'),
                 ('bf80', 'error'), ('30 00', 'error')]
        for h, want in cases:
            data = bytes.fromhex(h)
            if want == 'error':
                self.assertRaises(ber.ProtocolError, ber.message_length, data)
            else:
                self.assertEqual(ber.message_length(data), want, h)

    def test_mutations_give_values_or_protocol_errors(self):
        rng = seeded('mutations')
        rows = sorted(catalogue.ROWS.values(), key=lambda r: (r.direction, r.type))
        seeds = [(r, catalogue.encode(r.direction, r.type, random_values(rng, r))) for r in rows for _ in range(2)]
        values = errors = 0
        for i in range(100000):
            r, octets = seeds[i % len(seeds)]
            data = bytearray(octets)
            for _ in range(rng.randint(1, 4)):
                what = rng.random()
                at = rng.randrange(len(data)) if data else 0
                if what < 0.5 and data:
                    data[at] = rng.randrange(256)
                elif what < 0.7:
                    del data[at:at + rng.randint(1, 8)]
                elif what < 0.85:
                    data[at:at] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 6)))
                else:
                    data = data[:at]
            try:
                size = ber.message_length(bytes(data))
                if size is not None and size <= len(data):
                    catalogue.decode(r.direction, bytes(data[:size]))
                    values += 1
            except ber.ProtocolError:
                errors += 1
        self.assertGreater(values, 1000)
        self.assertGreater(errors, 10000)


if __name__ == '__main__':
    unittest.main()
