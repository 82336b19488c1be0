"""Round trips between the server's codec and the client's (tests/net/probe, one process for all).

Server to client: the server encodes, the client's decoder of the type reads, its values must be the
ones sent. Client to server: the client's encoder writes, the server reads the values given.
Per type and direction a small table of extreme values and 200 seeded random value sets.
Run by CTest with KIVONET_PROBE set to the probe binary.
"""
import os
import subprocess
import unittest

from support import BINARY, ber, catalogue, expected, random_values, seeded

PROBE = os.environ.get('KIVONET_PROBE') or os.path.join(BINARY, 'tests', 'net', 'probe', 'kivonet_probe')
RANDOM_SETS = 200


def fixed_values(row, case):
    """Three table cases: largest values, empty and smallest, and lone surrogates with single entries."""
    def value(kind):
        if kind == 'INT':
            return (ber.INT_MAX, ber.INT_MIN, -1)[case]
        if kind == 'LONG':
            return (ber.LONG_MAX, 0, 1)[case]
        if kind == 'STR':
            return ('\u00e9\u20ac' * 43, '', '\ud800x\udfff')[case]
        if kind == 'BYTES':
            return (bytes(range(256)) * 2, b'', b'\x00')[case]
        if kind in ('DATE', 'DATETIME'):
            return ((2100, 12, 31, 23, 59, 59), (1970, 1, 1, 0, 0, 0), (2010, 12, 24, 18, 5, 0))[case]
        if kind == 'FLAG':
            return case != 1
        count = (200, 0, 1)[case] if kind in ('INTS', 'STRS') else (3, 0, 1)[case]
        if kind == 'INTS':
            return [value('INT')] * count
        if kind == 'STRS':
            return [value('STR')] * count
        rec = catalogue.RECORD_ROWS[kind.split(':')[1]]
        one = {n: value(k) for n, k, _ in rec.elements}
        return one if kind.startswith('GROUP:') else [one] * count
    return {n: value(k) for n, k, _ in row.elements}


def units_hex(text):
    return 's' + ''.join('%04x' % ord(c) for c in text)


def tokens(kind, v):
    """The probe's tokens of a decoded value (as catalogue.decode gives it, defaults filled in)."""
    if kind == 'INT' or kind == 'FLAG':
        return ['i%d' % int(v)]
    if kind == 'LONG':
        return ['l%d' % v]
    if kind == 'STR':
        return [units_hex(v)]
    if kind == 'BYTES':
        return ['b' + bytes(v).hex()]
    if kind in ('DATE', 'DATETIME'):
        return ['['] + ['i%d' % x for x in v] + [']']
    if kind == 'INTS':
        return ['['] + ['i%d' % x for x in v] + [']']
    if kind == 'STRS':
        return ['['] + [units_hex(x) for x in v] + [']']
    name = kind.split(':')[1]
    if kind.startswith('GROUP:'):
        return record_tokens(name, v)
    return ['['] + [t for r in v for t in record_tokens(name, r)] + [']']


def record_tokens(name, r):
    rec = catalogue.RECORD_ROWS[name]
    out = ['{']
    for n, k, _ in rec.elements:
        v = r.get(n, False if k == 'FLAG' else None)
        if name == 'ItemData' and n == 2:
            v = v.ljust(16, b'\0') if len(v) <= 16 else bytes(16)
        out += tokens(k, v)
    return out + ['}']


def without_zero_units(v):
    # The engine's strings hold no zero unit: a two-octet text unit whose low byte is 0 is dropped.
    if isinstance(v, str):
        return v.replace('\0', '')
    if isinstance(v, dict):
        return {k: without_zero_units(x) for k, x in v.items()}
    if isinstance(v, list):
        return [without_zero_units(x) for x in v]
    return v


def client_view(row, values):
    """What the client's decoder of the type delivers for values the server sent, as tokens."""
    got = without_zero_units(expected(row, values, row.form))
    t = row.type
    out = []
    numbers = [n for n, _, _ in row.elements]
    if t == 12:
        got[2], got[3] = int(got[2] != 0), int(got[3] != 0)
    if t == 40:
        got[5] = got.get(6, '')
        numbers = [0, 1, 2, 3, 4, 5]
    for n in numbers:
        out += tokens(row.kinds[n], got[n])
    return out


class Probe:
    def __init__(self):
        self.process = subprocess.Popen([PROBE], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def ask(self, line):
        self.process.stdin.write(line + '\n')
        self.process.stdin.flush()
        return self.process.stdout.readline().split()

    def close(self):
        self.process.stdin.close()
        self.assert_exit = self.process.wait(30)


def value_sets(row, name):
    rng = seeded(name)
    return [fixed_values(row, c) for c in range(3)] + [random_values(rng, row) for _ in range(RANDOM_SETS)]


@unittest.skipUnless(os.path.exists(PROBE), 'the probe is built with the tests (tests/net/probe)')
class RoundTrips(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.probe = Probe()

    @classmethod
    def tearDownClass(cls):
        cls.probe.close()
        assert cls.probe.assert_exit == 0

    def test_server_to_client(self):
        rows = [r for (d, _), r in sorted(catalogue.ROWS.items()) if d == catalogue.TO_CLIENT]
        self.assertEqual(len(rows), 39)
        for row in rows:
            for i, values in enumerate(value_sets(row, 'to-client-%d' % row.type)):
                if row.type == 13 and len(values[0]) > ber.MAX_MESSAGE:
                    continue
                octets = catalogue.encode(row.direction, row.type, values)
                answer = self.probe.ask('D %d %s' % (row.type, octets.hex()))
                with self.subTest(type=row.type, case=i):
                    self.assertEqual(answer[0], 'ok', (values, answer[:3]))
                    self.assertEqual(answer[1:], client_view(row, values))

    def test_client_to_server(self):
        rows = [r for (d, _), r in sorted(catalogue.ROWS.items()) if d == catalogue.TO_SERVER]
        self.assertEqual(len(rows), 48)
        for row in rows:
            for i, values in enumerate(value_sets(row, 'to-server-%d' % row.type)):
                line = ' '.join(t for n, k, _ in row.elements for t in tokens(k, values[n] if k != 'STR' else
                                                                                 ber.units(values[n])))
                answer = self.probe.ask(('E %d %s' % (row.type, line)).rstrip())
                want = expected(row, values, row.form)
                if row.type == 0 and want[16] <= 0:
                    del want[16]
                if row.type == 74 and want[2] < 0:
                    del want[2]
                if row.type == 104 and not want[2]:
                    del want[2]
                with self.subTest(type=row.type, case=i):
                    if row.type == 99 and len(catalogue.encode(row.direction, 99, values)) > 128:
                        self.assertEqual(answer, ['fail', '0'])  # not sent from its 128-octet buffer
                        continue
                    self.assertEqual(answer[0], 'ok', answer)
                    m = catalogue.decode(catalogue.TO_SERVER, bytes.fromhex(answer[1]))
                    self.assertEqual(m.type, row.type)
                    self.assertEqual(m.elements, want)

    def test_edges_the_client_reads_its_own_way(self):
        cases = [
            # A GameData block of 32769 octets is dropped, one of 32768 delivered whole.
            (13, catalogue.encode(catalogue.TO_CLIENT, 13, {0: bytes(32769)}), ['fail', '0', 'b']),
            (13, catalogue.encode(catalogue.TO_CLIENT, 13, {0: bytes(32768)}), ['ok', 'b' + '00' * 32768]),
            # A lobby record with [7] before [5] ends there, flag set.
            (8, bytes.fromhex('a80fa00d300b800105870101 8503616263'.replace(' ', '')), None),
        ]
        for t, octets, want in cases:
            answer = self.probe.ask('D %d %s' % (t, octets.hex()))
            if want is not None:
                self.assertEqual(answer[:len(want)], want)
            else:
                self.assertEqual(answer[0], 'ok')
                self.assertIn('i1', answer)          # the flag
                self.assertNotIn('s006100620063', answer)  # [5] after [7] is not read


if __name__ == '__main__':
    unittest.main()
