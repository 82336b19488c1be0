"""Plays whole matches of the real match_client program through the development server: each
client runs under `unshare --mount` with a private /tmp (its lock file) and home (its settings) on an
X server of its own; the driver follows the seed and the moves in the server's log, keeps the board
with the server's own board model and clicks a valid swap at the gem centres the client reports."""
import json
import os
import re
import struct
import subprocess
import sys
import threading
import time

SOURCE = os.environ.get('KOLVAR_SOURCE_DIR', os.path.join(os.path.dirname(__file__), '..', '..'))
BINARY_DIR = os.environ.get('KOLVAR_BINARY_DIR', os.path.join(SOURCE, 'build'))


def quick_play_centre(area):
    """The quick play button's middle in the start screen's layout, as fractions of the screen."""
    import xml.etree.ElementTree as ET
    root = ET.parse(os.path.join(SOURCE, 'assets', 'minigame', 'minigamestartscreen.xml')).getroot()
    for a in root.iter('area'):
        if a.get('name') != area:
            continue
        for e in a.iter('element'):
            if e.get('name') == 'quickplay-button':
                pos, size = e.find('position'), e.find('size')
                return (float(pos.get('x')) + float(size.get('w')) / 2,
                        float(pos.get('y')) + float(size.get('h')) / 2)
    raise AssertionError('no quick play button in the %s start screen' % area)
BIN_DIR = os.path.join(BINARY_DIR, 'bin')
CLIENT = os.path.join(BINARY_DIR, 'tests', 'match', 'match_client')
REVIEW = os.environ.get('MATCH_REVIEW_DIR', '')

sys.path.insert(0, os.path.join(SOURCE, 'tests', 'devserver'))
sys.path.insert(0, os.path.join(SOURCE, 'tools', 'devserver'))
sys.path.insert(0, os.path.join(SOURCE, 'tests', 'app'))
import board as board_rules  # noqa: E402
import private_tmp  # noqa: E402
from support import Instance  # noqa: E402

SIZE = 10

# Inside the private namespace: fresh /tmp and home, the program and its packs copied, the lobby
# port written into its settings.
# The program goes to a tmpfs of its own on /mnt first: a build tree under /tmp or the home would
# vanish under the private mounts.
SCENARIO = r'''
set -u
mount -t tmpfs tmpfs /mnt || exit 90
mkdir /mnt/prog && cp "$BIN_DIR"/*.kmp "$CLIENT" /mnt/prog/ || exit 91
sed "s/port=\"[0-9]*\"/port=\"$LOBBY_PORT\"/" "$BIN_DIR/kivoplay.xml" > /mnt/prog/kivoplay.xml || exit 92
mount -t tmpfs tmpfs /tmp && mount -t tmpfs tmpfs "$HOME" || exit 93
exec /mnt/prog/match_client
'''


def wait_for(condition, seconds, step=0.05):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


class Display:
    """An Xvfb of its own on a display number it picks (-displayfd), at the given size."""

    def __init__(self, width, height):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ['Xvfb', '-displayfd', str(write_end), '-screen', '0', '%dx%dx24' % (width, height), '-nolisten',
             'tcp', '-noreset'], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError('no X server')
        self.name = ':' + number

    def run(self, *args):
        return subprocess.run(list(args), env=dict(os.environ, DISPLAY=self.name), capture_output=True, timeout=20)

    def click(self, x, y):
        self.run('xdotool', 'mousemove', str(x), str(y), 'click', '1')

    def screenshot(self, name):
        if not REVIEW:
            return None
        os.makedirs(REVIEW, exist_ok=True)
        path = os.path.join(REVIEW, name + '.png')
        self.run('import', '-window', 'root', path)
        return path

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class Client:
    """One match_client on its display, its output lines collected as they come."""

    def __init__(self, display, lobby_port):
        self.display = display
        env = dict(os.environ, DISPLAY=display.name, EGL_PLATFORM='x11', LIBGL_ALWAYS_SOFTWARE='1',
                   MESA_SHADER_CACHE_DISABLE='true', BIN_DIR=BIN_DIR, CLIENT=CLIENT, LOBBY_PORT=str(lobby_port),
                   KEEP_TREES=private_tmp.keep_trees(BINARY_DIR))
        self.process = subprocess.Popen(['unshare', '--mount', '--map-root-user', 'sh', '-c', SCENARIO], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.rstrip('\n'))

    def said(self, text):
        return [line for line in list(self.lines) if line.startswith('host: ' + text)]

    def digests(self):
        return [line.split(' ', 2)[2] for line in self.said('digest ')]

    def grid(self):
        found = self.said('grid ')
        return [int(v) for v in found[-1].split()[2:]] if found else None

    def centre(self, i, j):
        x0, y0, x9, y9 = self.grid()
        return (round(x0 + i * (x9 - x0) / (SIZE - 1)), round(y0 + j * (y9 - y0) / (SIZE - 1)))

    def quick_play(self):
        width, height = self.size()
        # The middle of the start screen's quick play button, as its layout places it.
        x, y = quick_play_centre("landscape" if width > height else "portrait")
        self.display.click(int(width * x), int(height * y))

    def fit(self):
        """The window to the screen's size (it opens at 800 x 480): the portrait layout on a portrait screen."""
        width, height = self.size()
        if (width, height) != (800, 480):
            self.display.run('xdotool', 'search', '--sync', '--name', '^Zuzudeve Capture$', 'windowsize', '%@',
                             str(width), str(height))

    def size(self):
        out = self.display.run('xdpyinfo').stdout.decode()
        w, h = re.search(r'dimensions:\s+(\d+)x(\d+)', out).groups()
        return int(w), int(h)

    def swap(self, i, j, d, target):
        self.display.click(*self.centre(i, j))
        time.sleep(0.15)
        self.display.click(*self.centre(*target))

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode


class Server(Instance):
    def events(self, name):
        return [e for e in self.log() if e.get('event') == name]


def bot_server(mode='first', seat0='client', first='client', think=0.3, extra=()):
    return Server('--bot', '--bot-wait', '0.5', '--bot-think', str(think), '--bot-mode', mode, '--seat0', seat0,
                  '--first', first, '--bot-seed', '3', *extra)


class BotMatch:
    """The board as the server's log tells it, and the client's turns played on it."""

    def __init__(self, server, client, seat, pick=None):
        self.server = server
        self.client = client
        self.seat = seat
        self.pick = pick or (lambda moves: moves[len(moves) // 2])
        self.board = None
        self.seen = 0
        self.timeouts = 0

    def follow(self):
        """Applies the log's new boards; the number of moves made."""
        if self.board is None:
            seeds = self.server.events('bot-seed')
            if not seeds:
                return 0
            self.board = board_rules.Board(SIZE, seeds[0]['seed'])
            self.board.fill()
        boards = self.server.events('bot-board')
        for e in boards[self.seen:]:
            self.board.move(e['seat'], *e['move'])
            gems, owners = e['gems'], e['owners']
            assert self.digest() == (gems, owners), 'the driver lost the board'
        self.seen = len(boards)
        return self.seen

    def digest(self):
        import hashlib
        gems = bytes(bytearray().join(map(bytearray, self.board.gems)))
        owners = bytes(bytearray().join(map(bytearray, self.board.owners)))
        return hashlib.md5(gems).hexdigest(), hashlib.md5(owners).hexdigest()

    def over(self):
        return bool(self.server.events('bot-over')) or bool(self.server.events('bot-leaving'))

    def play(self, seconds=300, idle=False):
        """Plays the client's turns (or lets them run out when idle) until the bot says it is over."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and not self.over():
            moves = self.follow()
            if idle or self.board is None or moves % 2 != self.seat or not self.client.grid():
                time.sleep(0.1)
                continue
            choices = self.board.all_valid()
            if not choices:
                time.sleep(0.1)
                continue
            i, j, d = self.pick(choices)
            target = self.board.neighbour(i, j, d)
            self.client.swap(i, j, d, target)
            wait_for(lambda: len(self.server.events('bot-board')) > moves or self.over(), 4)
        self.follow()
        return self.over()


# ---- two clients against each other ----

PACKET = struct.Struct('<iiBBh')  # sequence, sender, type, subtype, move count
TURN, TURN_END, TIMED_OUT = 5, 1, 2


def peer_packets(server):
    """The peer packets the clients sent on their game links, in order, from the server's log:
    dicts of time, sender, type, subtype and payload."""
    out = []
    for e in server.log():
        if e.get('link') != 'game' or e.get('direction') != 'in' or e.get('type') != 13:
            continue
        data = bytes.fromhex(e['elements']['0']['octets'])
        if len(data) < PACKET.size:
            continue
        _, sender, kind, subtype, _ = PACKET.unpack_from(data)
        out.append({'time': e['time'], 'sender': sender, 'type': kind, 'subtype': subtype,
                    'payload': data[PACKET.size:]})
    return out


def log_seconds(stamp):
    """The server log's UTC time stamp as seconds of the day."""
    clock = stamp.split('T')[1].rstrip('Z')
    h, m, s = clock.split(':')
    return int(h) * 3600 + int(m) * 60 + float(s)


def board_digest(board):
    import hashlib
    gems = bytes(bytearray().join(map(bytearray, board.gems)))
    owners = bytes(bytearray().join(map(bytearray, board.owners)))
    return hashlib.md5(gems).hexdigest() + ' ' + hashlib.md5(owners).hexdigest()


def own_id(client):
    said = client.said('logged in as ')
    return int(said[-1].rsplit(' ', 1)[1]) if said else None


class PeerMatch:
    """Two clients in one match: the board followed from the packets they send each other, and the
    turns played by clicking on the client whose turn it is."""

    def __init__(self, server, clients, pick=None):
        self.server = server
        self.pick = pick or (lambda moves: moves[len(moves) // 2])
        by_id = {own_id(c): c for c in clients}
        match = server.events('match')[-1]
        self.ids = match['players']
        self.first = match['first']
        self.clients = [by_id[i] for i in self.ids]  # in seat order
        self.board = None
        self.states = []   # the board's digest before the first move and after each move
        self.movers = []   # the seat of each move
        self.turns = 0     # turns passed: moves and time-outs
        self.seen = 0

    def seat_of(self, player_id):
        return self.ids.index(player_id) if player_id in self.ids else None

    def follow(self):
        packets = peer_packets(self.server)
        for p in packets[self.seen:]:
            seat = self.seat_of(p['sender'])
            payload = p['payload']
            if seat is None:
                continue
            if p['type'] in (2, 3) and len(payload) == 8 and struct.unpack_from('<i', payload)[0] == 0:
                if self.board is None:
                    self.board = board_rules.Board(SIZE, struct.unpack_from('<i', payload, 4)[0])
                    self.board.fill()
                    self.states.append(board_digest(self.board))
            elif p['type'] in (2, 3) and len(payload) == 16 and struct.unpack_from('<i', payload)[0] == 1:
                _, i, j, d = struct.unpack('<iiii', payload)
                assert self.board is not None and self.board.move(seat, i, j, d) is not None, 'a move the board refuses'
                self.movers.append(seat)
                self.states.append(board_digest(self.board))
                self.turns += 1
            elif p['type'] == TURN and p['subtype'] == TIMED_OUT:
                self.turns += 1
        self.seen = len(packets)

    def printed(self, client):
        """The client's digests less the first board."""
        ours = client.digests()
        return ours[1:] if ours[:1] == self.states[:1] else ours

    def current(self):
        return (self.first + self.turns) % 2

    def over(self):
        return self.board is not None and self.board.over()

    def play(self, seconds=400):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.follow()
            if self.over():
                return True
            client = self.clients[self.current()]
            if self.board is None or not client.grid():
                time.sleep(0.1)
                continue
            i, j, d = self.pick(self.board.all_valid())
            turns = self.turns
            # The client takes clicks once the other side's move has settled on its board.
            if self.movers:
                wait_for(lambda: client.digests()[-1:] == self.states[-1:], 10)
            client.swap(i, j, d, self.board.neighbour(i, j, d))
            wait_for(lambda: (self.follow(), self.turns > turns)[1], 4)
        return self.over()

    def expected_digests(self, seat):
        """What the client in the seat prints after the first board (which it may print or not, as
        its intro ends): the board after each of the other's moves, and the last board."""
        out = [self.states[k + 1] for k, mover in enumerate(self.movers) if mover != seat]
        if self.states and (not out or out[-1] != self.states[-1]):
            out.append(self.states[-1])
        return out


def results_sent(server):
    """The GameResult [15] messages the clients sent, as {player id: outcome}, from the server's log."""
    out = []
    for e in server.log():
        if e.get('link') == 'game' and e.get('direction') == 'in' and e.get('type') == 15:
            elements = e.get('elements', {})
            out.append(dict(zip(elements.get('3', []), elements.get('4', []))))
    return out


def start_both(test, server, sizes=((800, 480), (480, 800))):
    """Two clients logged in on displays of these sizes, put into one match by quick play."""
    clients = []
    for width, height in sizes:
        display = Display(width, height)
        test.addCleanup(display.stop)
        client = Client(display, server.ports['lobby'])
        test.addCleanup(client.stop)
        clients.append(client)
    for c in clients:
        test.assertTrue(wait_for(lambda: c.said('logged in as guest'), 30), c.lines)
        c.fit()
    test.assertEqual(len({own_id(c) for c in clients}), 2, 'guests with one id')

    def joins():
        return len([e for e in server.log() if e.get('link') == 'lobby' and e.get('direction') == 'in'
                    and e.get('type') == 7])
    for k, c in enumerate(clients):
        deadline = time.monotonic() + 40
        while joins() <= k and time.monotonic() < deadline:
            c.quick_play()
            wait_for(lambda: joins() > k, 3)
        test.assertGreater(joins(), k, c.lines)
    for c in clients:
        test.assertTrue(wait_for(lambda: c.said('match started') and c.grid(), 30), c.lines[-5:])
    return clients
