"""Shared pieces of the development server's tests: paths, seeded value sets, a server instance."""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE = os.environ.get('KOLVAR_SOURCE_DIR') or os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
BINARY = os.environ.get('KOLVAR_BINARY_DIR', '')
SERVER_DIR = os.path.join(SOURCE, 'tools', 'devserver')
SERVER = os.path.join(SERVER_DIR, 'devserver.py')
REFERENCE = os.path.join(SOURCE, 'tests', 'net', 'ber_reference.py')
VECTORS = os.path.join(SOURCE, 'tests', 'net', 'codec_vectors.tsv')
sys.path.insert(0, SERVER_DIR)

import ber  # noqa: E402
import catalogue  # noqa: E402

TEXTS = ['', 'a', '\u00e9', '\u20ac', 'caf\u00e9 \u20ac', '\ud800', '\udfff', 'x\udc00y', '\U0001F600',
         'a' * 86, '\u20ac' * 86, '\u00ff\u0100\u0141', 'ok']
INTS = [0, 1, -1, 127, 128, -128, -129, 255, 256, -256, 2147483647, -2147483648, 1001]
LONGS = [0, 1, 255, 256, 4294967296, (1 << 63) - 1]


def load_vectors():
    """The client's codec vectors: dicts of suite, name, octets (None when the table gives none), reference."""
    out = []
    with open(VECTORS, encoding='ascii') as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            suite, name, octets, reference = line.rstrip('\n').split('\t')
            out.append({'suite': suite, 'name': name, 'octets': None if octets == '-' else octets,
                        'reference': reference})
    return out


def random_value(rng, kind):
    if kind == 'INT':
        return rng.choice(INTS) if rng.random() < 0.5 else rng.randint(ber.INT_MIN, ber.INT_MAX)
    if kind == 'LONG':
        return rng.choice(LONGS) if rng.random() < 0.5 else rng.randint(0, ber.LONG_MAX)
    if kind == 'STR':
        if rng.random() < 0.6:
            return rng.choice(TEXTS)
        return ''.join(chr(rng.choice([rng.randint(1, 0x7F), rng.randint(0x80, 0x7FF), rng.randint(0x800, 0xFFFF)]))
                       for _ in range(rng.randint(0, 40)))
    if kind == 'BYTES':
        return bytes(rng.randint(0, 255) for _ in range(rng.choice([0, 1, 16, 300])))
    if kind in ('DATE', 'DATETIME'):
        return (rng.randint(1970, 2100), rng.randint(1, 12), rng.randint(1, 28), rng.randint(0, 23),
                rng.randint(0, 59), rng.randint(0, 59))
    if kind == 'FLAG':
        return rng.random() < 0.5
    count = rng.choice([0, 1, 3, 200]) if kind in ('INTS', 'STRS') else rng.choice([0, 1, 2, 5])
    if kind == 'INTS':
        return [random_value(rng, 'INT') for _ in range(count)]
    if kind == 'STRS':
        return [random_value(rng, 'STR') for _ in range(count)]
    if kind.startswith('LIST:'):
        return [random_values(rng, catalogue.RECORD_ROWS[kind[5:]]) for _ in range(count)]
    if kind.startswith('GROUP:'):
        return random_values(rng, catalogue.RECORD_ROWS[kind[6:]])
    raise ValueError(kind)


def random_values(rng, row, optional=()):
    out = {}
    for number, kind, _ in row.elements:
        if number in optional and rng.random() < 0.3:
            continue
        out[number] = random_value(rng, kind)
    return out


def expected(row_or_kinds, values, form):
    """What a decoder gets back: texts as units, two-octet texts with their low bytes, no False flags."""
    kinds = row_or_kinds.kinds if hasattr(row_or_kinds, 'kinds') else row_or_kinds
    out = {}
    for n, v in values.items():
        k = kinds[n]
        if k == 'FLAG':
            if v:
                out[n] = True
            continue
        out[n] = expected_value(k, v, form)
    return out


def expected_value(k, v, form):
    if k == 'STR':
        return ber.units(v) if form == 'utf8' else ber.two_octet_image(v)
    if k == 'STRS':
        return [ber.units(x) for x in v]
    if k == 'BYTES':
        return bytes(v)
    if k in ('DATE', 'DATETIME'):
        return tuple(v)
    if k.startswith('LIST:'):
        return [expected(catalogue.RECORD_ROWS[k[5:]], x, form) for x in v]
    if k.startswith('GROUP:'):
        return expected(catalogue.RECORD_ROWS[k[6:]], v, form)
    return v


def seeded(name):
    return random.Random('kolvar-devserver-' + name)


class Instance:
    """A development server on free ports, with its control channel; stopped by its pid."""

    def __init__(self, *args, raw=None):
        self.folder = tempfile.mkdtemp(prefix='devserver-test-')
        self.ports_file = os.path.join(self.folder, 'ports')
        self.log_path = os.path.join(self.folder, 'log.jsonl')
        command = ['/usr/bin/python3', SERVER, '--port', '0', '--control', '0', '--ports-file', self.ports_file,
                   '--log', self.log_path]
        if raw is None:
            command += ['--game-port', '0']
        else:
            command += ['--raw', raw]
        self.process = subprocess.Popen(command + list(args), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 10
        while not os.path.exists(self.ports_file):
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError('server did not start: %s' % self.process.stderr.read().decode())
            time.sleep(0.02)
        with open(self.ports_file) as f:
            self.ports = {k: int(v) for k, v in (line.split() for line in f)}
        self._control = None

    def control(self, line):
        import socket
        if self._control is None:
            self._control = socket.create_connection(('127.0.0.1', self.ports['control']), timeout=30)
            self._control_file = self._control.makefile('rwb')
        self._control_file.write(line.encode() + b'\n')
        self._control_file.flush()
        return self._control_file.readline().decode().rstrip('\n')

    def log(self):
        import json
        with open(self.log_path) as f:
            # A line the server is still writing is left for the next read.
            return [json.loads(line) for line in f if line.endswith('\n')]

    def stop(self):
        if self._control is not None:
            self._control_file.close()
            self._control.close()
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        self.process.stderr.close()
        shutil.rmtree(self.folder, ignore_errors=True)
        return self.process.returncode
