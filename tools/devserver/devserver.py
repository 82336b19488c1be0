#!/usr/bin/python3
"""The development server: a lobby and a game port on 127.0.0.1 that speak the client's protocol.

  devserver.py [--port 5000] [--game-port 5001] [--control PORT] [--ports-file FILE]
               [--state DIR] [--log FILE] [--script FILE] [--fault FAULT]... [--keepalive S]
               [--world FILE] [--packs DIR] [--bot] [--bot-mode MODE] [--seat0 client|bot] [--first client|bot]
               [--close-after-login N] [--guest-login 1|0|null]
  devserver.py --raw echo|count|send [--raw-data HEX | --raw-size N] --port 0 --ports-file FILE

The lobby also serves the world (world.json: players, results, the shop), the packs and data files
of --packs, rooms, challenges and quick play; the game port relays the matches (relay.py), in which
the bot (bot.py, with --bot) takes a seat.
A port of 0 takes a free port; the ports file ("lobby P", "game P", "raw P", "control P", one a
line) is written once every port listens. The lobby answers the login messages and keeps each
link alive; the game port frames, logs and echoes KeepAlive. The raw modes speak no protocol: they
echo, count (the number of octets received, in decimal and a newline, once the peer has shut its
side) or send their octets and close, for the socket tests. Stopped by SIGTERM or SIGINT.

Control (one line per command, one line per answer, "ok ..." or "error ..."):
  list                          ok N id:link:peer:in=..:out=..:pings=..:echoes=..:wrong=.. ...
  send ID hex HEX | send ID EXPR  octets, or a value of the notation (notation.py), to link ID
  wait TYPE [SECONDS [ID]]      the next message of that type received: ok ID 0=.. 1=.. / timeout
  fault ID|all|new FAULT        a fault on a link, on every link, or on every link accepted later
  clear [ID]                    no more faults (on that link, or everywhere)
  account NAME PASSWORD [MAIL]  a new own account: ok ID
  room-status N                 LobbyPlayers to the room with that status (0, -1, -2)
  push ID notification|flags|advert|chat|players [TEXT]   Notification [45], SessionFlags [71],
                                AdvertisementInfo [80], ChatMessage [64] or LobbyPlayers [8] (TEXT:
                                its status, 0, -1 or -2) to link ID
  challenge ID                  the bot challenges the player of link ID (Challenge [39]): ok N
  bot-say [TEXT]                the bot's chat line (ChatMessage [64], kind 2) in its running matches: ok N
  close ID
  close-after-login N           the next N accepted logins are answered, then their links closed
  guest-login 1|0|null          the value of "guestLogin" in KeyValue [17] from now on
  key-requests KEY              ok N: how many KeyValueRequests [25] asked for KEY
  coins ID N                    the account of lobby link ID holds N coins from now on
  gifts [ID ...]                PlayerGiftItems [114] offers those items from now on (no ids: all)
Faults (FAULT is NAME [ARG] [for N]; "for N" ends it after N messages):
  bytewise, coalesce [K], silence, close-after K, no-read, manner (elements in reverse order),
  delay SECONDS, ack-update URL, ack-refused, ack-redirect HOST:PORT, ack-long, login-code CODE
  (LoginAnswer [6] and the external login refused with that code), account-code CODE (the
  ConfirmEmailACK [110] of an account request; both codes below 0), gamedata-corrupt (one octet
  of each GameDataChunk [89] changed), gamedata-silence (no chunk after the first of a file);
  and sent at once:
  cut (half a message, then close), len5, unknown, huge (a 33 MiB header), gamedata-big.
Script: lines "on TYPE answer MESSAGE" (hex or the notation) or "on TYPE fault FAULT", used in order,
each once, on the first message of that type after the step before.
"""

import argparse
import asyncio
import json
import os
import re
import secrets
import signal
import socket
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import accounts  # noqa: E402
import ber  # noqa: E402
import catalogue  # noqa: E402
import notation  # noqa: E402
import world  # noqa: E402
from lobby import GAME_ID, LobbyMixin  # noqa: E402
from relay import RelayMixin  # noqa: E402
from players import PlayersMixin  # noqa: E402
from ber import ProtocolError  # noqa: E402
from catalogue import TO_CLIENT, TO_SERVER  # noqa: E402

HOST = '127.0.0.1'
KEEPALIVE_MAX = 25.0
SILENCE = 75.0
LOG_HEX_MAX = 65536
INBOX_MESSAGES = 10000
BYTEWISE_PAUSE = 0.001
INBOX_OCTETS = 64 * 1024 * 1024
SERVER_TEXT = 'Zuzudeve development server'

# Faults that act at once (they send something) and those that change what follows.
ACTIONS = {'cut', 'len5', 'unknown', 'huge', 'gamedata-big'}
MODES = {'bytewise', 'coalesce', 'silence', 'close-after', 'no-read', 'manner', 'delay', 'ack-update',
         'ack-refused', 'ack-redirect', 'ack-long', 'login-code', 'account-code', 'gamedata-corrupt',
         'gamedata-silence'}
# What the server may answer for "guestLogin".
GUEST_LOGIN_MODES = ('1', '0', 'null')
NEEDS_ARG = {'close-after', 'delay', 'ack-update', 'ack-redirect', 'login-code', 'account-code'}
# The texts that come with a refused login and a refused account request, by code.
LOGIN_REFUSALS = {-1: 'The login lacks a name or a password', -2: 'This account is locked',
                  -3: 'Wrong name or password', -4: 'This account is logged in elsewhere',
                  -5: 'The server is full', -6: 'The server is closing', -7: 'This client is too old',
                  -8: 'This account is banned'}
ACCOUNT_REFUSALS = {-1: 'This name cannot be had', -2: 'This e-mail address is not valid',
                    -3: 'Check the name first'}


class Fault:
    def __init__(self, name, arg=None, count=None):
        self.name, self.arg, self.count = name, arg, count
        self.base = 0  # close-after: octets already written when the fault was set

    def spend(self):
        """One message went out under this fault; False once it is used up."""
        if self.count is None:
            return True
        self.count -= 1
        return self.count > 0


def parse_fault(words):
    """NAME [ARG] [for N] -> Fault."""
    if not words:
        raise ValueError('a fault needs a name')
    name, rest = words[0], words[1:]
    if name not in ACTIONS and name not in MODES:
        raise ValueError('unknown fault %s' % name)
    count = None
    if len(rest) >= 2 and rest[-2] == 'for':
        count = int(rest[-1])
        if count < 1:
            raise ValueError('for N needs N of 1 or more')
        rest = rest[:-2]
    arg = ' '.join(rest) if rest else None
    if name in NEEDS_ARG and arg is None:
        raise ValueError('%s needs a value' % name)
    if name in ('close-after', 'login-code', 'account-code'):
        arg = int(arg)
    if name in ('login-code', 'account-code') and arg >= 0:
        raise ValueError('%s needs a negative code' % name)
    if name == 'coalesce':
        arg = int(arg) if arg else 2
    if name == 'delay':
        arg = float(arg)
        if not 0 <= arg <= 60:
            raise ValueError('delay of 0 to 60 s')
    if name == 'ack-redirect' and not re.fullmatch(r'[A-Za-z0-9.\-]+:\d{1,5}', arg):
        raise ValueError('ack-redirect needs HOST:PORT')
    return Fault(name, arg, count)


def to_json(v):
    if isinstance(v, dict):
        return {str(k): to_json(x) for k, x in v.items()}
    if isinstance(v, (list, tuple)):
        return [to_json(x) for x in v]
    if isinstance(v, bytes):
        return {'octets': v.hex()}
    return v


def to_line(v):
    """A value as one line of text for the control channel (no JSON needed to read it)."""
    if v is True:
        return 'true'
    if isinstance(v, int):
        return str(v)
    if isinstance(v, str):
        out = ['"']
        for c in v:
            if c in '"\\':
                out.append('\\' + c)
            elif 0x20 <= ord(c) < 0x7F:
                out.append(c)
            else:
                out.append('\\u%04x' % ord(c))
        return ''.join(out + ['"'])
    if isinstance(v, bytes):
        return "x'%s'" % v.hex()
    if isinstance(v, dict):
        return '{' + ','.join('%d=%s' % (k, to_line(x)) for k, x in sorted(v.items())) + '}'
    return '(' + ','.join(to_line(x) for x in v) + ')'


def redacted(direction, message, data):
    """Elements and hex of a message with its secrets replaced: the values by "<redacted>", their
    octets in the hex by their size."""
    elements = dict(message.elements)
    secret = catalogue.secret_elements(direction, message)
    spans = sorted((message.spans[n] for n in secret if n in message.spans))
    for n in secret:
        if n in elements:
            elements[n] = '<redacted>'
    parts, at = [], 0
    for start, end in spans:
        parts.append(data[at:start].hex())
        parts.append('<redacted %d octets>' % (end - start))
        at = end
    parts.append(data[at:].hex())
    return elements, ''.join(parts)


class Log:
    def __init__(self, path):
        self.file = None
        if path:
            fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_APPEND | os.O_NOFOLLOW, 0o600)
            self.file = os.fdopen(fd, 'w', encoding='utf-8')

    def write(self, **entry):
        if not self.file:
            return
        entry = dict(time=time.strftime('%Y-%m-%dT%H:%M:%S', time.gmtime()) + '.%03dZ' % (time.time() % 1 * 1000),
                     **entry)
        self.file.write(json.dumps(entry, ensure_ascii=True) + '\n')
        self.file.flush()

    def event(self, link, event, **fields):
        """Something that happened on a link, with the fields that tell of it."""
        self.write(link=link.kind, connection=link.id, event=event, **fields)

    def message(self, link, direction, data, message=None, error=None):
        entry = dict(link=link.kind, connection=link.id, direction='in' if direction == TO_SERVER else 'out',
                     size=len(data))
        if message is not None:
            elements, hex_text = redacted(direction, message, data)
            row = catalogue.row(direction, message.type)
            entry.update(type=message.type, name=row.name, elements=to_json(elements))
        else:
            hex_text = data[:LOG_HEX_MAX].hex() + ('...' if len(data) > LOG_HEX_MAX else '')
            try:
                entry['type'] = ber.read_identifier(ber.Reader(data))
            except ProtocolError:
                pass
            if (direction, entry.get('type')) in catalogue.SECRETS:
                # Unreadable, so its secret cannot be cut out: none of its octets are shown.
                hex_text = '<redacted %d octets>' % len(data)
            if error:
                entry['error'] = error
        if len(hex_text) > 2 * LOG_HEX_MAX:
            hex_text = hex_text[:2 * LOG_HEX_MAX] + '...'
        entry['hex'] = hex_text
        self.write(**entry)


class Link:
    """One accepted connection on the lobby, game or raw port."""

    def __init__(self, server, kind, reader, writer):
        self.server, self.kind, self.reader, self.writer = server, kind, reader, writer
        self.id = server.next_link_id()
        peer = writer.get_extra_info('peername') or ('?', 0)
        self.peer = peer[1]
        self.faults = []
        self.out = asyncio.Queue()
        self.held = None
        self.written = 0
        self.received = 0
        self.pings = 0
        self.echoes = 0
        self.wrong_echoes = 0
        self.outstanding = {}
        self.next_ping = 0
        self.token = None
        self.account = None
        self.pending_salts = {}
        self.match = None  # game links: the match and the player's seat entry after GameReady
        self.player = None
        self.closed = False
        self.read_resumed = asyncio.Event()
        self.read_resumed.set()
        for f in server.new_faults:
            self.add_fault(Fault(f.name, f.arg, f.count))

    # ---- faults ----
    def fault(self, name):
        for f in self.faults:
            if f.name == name:
                return f
        return None

    def add_fault(self, f):
        if f.name in ACTIONS:
            self.out.put_nowait(('action', f))
            return
        if f.name == 'close-after':
            f.base = self.written  # k counts from the moment the fault is set
        self.faults = [x for x in self.faults if x.name != f.name] + [f]
        if f.name == 'bytewise':
            sock = self.writer.get_extra_info('socket')
            if sock is not None:
                sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self._update_reading()

    def clear_faults(self):
        self.faults = []
        self._update_reading()

    def _update_reading(self):
        if self.fault('no-read'):
            self.read_resumed.clear()
        else:
            self.read_resumed.set()

    def _spend(self, f):
        if f is not None and not f.spend():
            self.faults.remove(f)
            self._update_reading()

    # ---- sending ----
    def send_message(self, type_number, values):
        manner = self.fault('manner')
        data = catalogue.encode(TO_CLIENT, type_number, values, order='reverse' if manner else None)
        self._spend(manner)
        self.send(data)
        return data

    def send(self, data, log=True):
        if log:
            try:
                message = catalogue.decode(TO_CLIENT, data)
                self.server.log.message(self, TO_CLIENT, data, message)
            except ProtocolError as e:
                self.server.log.message(self, TO_CLIENT, data, error=str(e))
        self.out.put_nowait(('data', data))

    async def writer_loop(self):
        try:
            while True:
                if self.held is not None:
                    (what, item), self.held = self.held, None
                else:
                    what, item = await self.out.get()
                if what == 'close':
                    break
                if what == 'action':
                    await self._action(item)
                    continue
                chunks = [item]
                f = self.fault('coalesce')
                if f is not None:
                    deadline = time.monotonic() + 1.0
                    while len(chunks) < f.arg and time.monotonic() < deadline:
                        try:
                            what, more = await asyncio.wait_for(self.out.get(), deadline - time.monotonic())
                        except asyncio.TimeoutError:
                            break
                        if what != 'data':
                            self.held = (what, more)  # handled next, in its place
                            break
                        chunks.append(more)
                    self._spend(f)
                if not await self._write(b''.join(chunks)):
                    break
        except (ConnectionError, OSError):
            pass
        finally:
            self.close()

    async def _write(self, data):
        silence = self.fault('silence')
        if silence is not None:
            self._spend(silence)
            return True
        delay = self.fault('delay')
        if delay is not None:
            self._spend(delay)
            await asyncio.sleep(delay.arg)
        limit = self.fault('close-after')
        if limit is not None and self.written - limit.base + len(data) >= limit.arg:
            data = data[:max(0, limit.arg - (self.written - limit.base))]
            await self._put(data)
            self.server.log.event(self, 'close-after', octets=self.written)
            return False
        await self._put(data)
        return True

    async def _put(self, data):
        bytewise = self.fault('bytewise')
        if bytewise is not None:
            self._spend(bytewise)
            for i in range(len(data)):
                self.writer.write(data[i:i + 1])
                await self.writer.drain()
                # A short pause, so the octets reach the peer as separate segments.
                await asyncio.sleep(BYTEWISE_PAUSE)
        else:
            self.writer.write(data)
            await self.writer.drain()
        self.written += len(data)

    async def _action(self, f):
        keepalive = catalogue.encode(TO_CLIENT, 44, {0: 5})
        if f.name == 'cut':
            whole = catalogue.encode(TO_CLIENT, 17, {0: 'cut', 1: 'x' * 40})
            await self._put(whole[:len(whole) // 2])
            self.server.log.event(self, 'fault', fault='cut')
            self.close()
            return
        if f.name == 'len5':
            data = keepalive[:2] + b'\x85\x00\x00\x00\x00\x03' + keepalive[3:]
        elif f.name == 'unknown':
            data = bytes.fromhex('bf7803800101')
        elif f.name == 'huge':
            data = b'\xa5\x84' + (33 * 1024 * 1024).to_bytes(4, 'big') + bytes(1024)
        else:  # gamedata-big
            data = catalogue.encode(TO_CLIENT, 13, {0: bytes(i & 0xFF for i in range(32769))})
        self.server.log.event(self, 'fault', fault=f.name, size=len(data))
        await self._write(data)

    def close(self):
        if self.closed:
            return
        self.closed = True
        self.out.put_nowait(('close', None))
        try:
            self.writer.close()
        except Exception:
            pass


class Server(LobbyMixin, RelayMixin, PlayersMixin):
    def __init__(self, options, script, faults):
        """script: the steps of load_script; faults: those every new link starts with."""
        self.options = options
        self.log = Log(options.log)
        self.accounts = accounts.Accounts(options.state)
        self.links = {}
        self._next_link = 1
        self.new_faults = list(faults)
        self.script = list(script)
        self.inbox = []
        self.inbox_octets = 0
        self.inbox_changed = asyncio.Condition()
        self.keepalive = options.keepalive
        self.silence = options.silence
        self.world = world.World(options.world)
        self.packs = world.Packs(options.packs)
        self.tasks = set()
        self.game_port = 0
        self.close_after_login = options.close_after_login
        self.guest_login = options.guest_login
        self.key_requests = {}
        self.init_lobby()
        self.init_relay()
        self.init_players(getattr(options, 'players', 0))

    def next_link_id(self):
        self._next_link += 1
        return self._next_link - 1

    # ---- connections ----
    async def serve(self, kind, reader, writer):
        link = Link(self, kind, reader, writer)
        self.links[link.id] = link
        self.log.event(link, 'open', peer=link.peer)
        writer_task = asyncio.ensure_future(link.writer_loop())
        tasks = [writer_task]
        try:
            if kind == 'raw':
                await self.serve_raw(link)
            else:
                if kind == 'lobby':
                    tasks.append(asyncio.ensure_future(self.pinger(link)))
                await self.read_messages(link)
        except (ConnectionError, OSError):
            pass
        finally:
            link.close()
            for t in tasks:
                if t is not writer_task:
                    t.cancel()
            try:
                await asyncio.wait_for(writer_task, 5)
            except (asyncio.TimeoutError, asyncio.CancelledError):
                writer_task.cancel()
            self.links.pop(link.id, None)
            if kind == 'game':
                self.game_closed(link)
            elif kind == 'lobby':
                self.leave_room(link)
            self.log.event(link, 'close', received=link.received, written=link.written)

    async def read_messages(self, link):
        buf = bytearray()
        while not link.closed:
            await link.read_resumed.wait()
            try:
                chunk = await asyncio.wait_for(link.reader.read(65536), self.silence)
            except asyncio.TimeoutError:
                self.log.event(link, 'silent', seconds=self.silence)
                return
            if not chunk:
                return
            link.received += len(chunk)
            buf += chunk
            while buf:
                try:
                    size = ber.message_length(bytes(buf[:8]))
                except ProtocolError as e:
                    self.log.message(link, TO_SERVER, bytes(buf[:64]), error='closed: ' + str(e))
                    return
                if size is None or size > len(buf):
                    break
                data = bytes(buf[:size])
                del buf[:size]
                await self.handle(link, data)
                if link.closed:
                    return
                # One message at a time: a link that sends a flood does not starve the others.
                await asyncio.sleep(0)

    async def handle(self, link, data):
        try:
            message = catalogue.decode(TO_SERVER, data)
        except ProtocolError as e:
            self.log.message(link, TO_SERVER, data, error=str(e))
            return
        self.log.message(link, TO_SERVER, data, message)
        async with self.inbox_changed:
            self.inbox.append((link.id, message))
            self.inbox_octets += message.size
            # Messages nobody waits for are kept only up to a bound, oldest dropped first.
            while len(self.inbox) > INBOX_MESSAGES or (self.inbox_octets > INBOX_OCTETS and len(self.inbox) > 1):
                self.inbox_octets -= self.inbox.pop(0)[1].size
            self.inbox_changed.notify_all()
        if self.script and self.script[0][0] == message.type:
            _, what, arg = self.script.pop(0)
            if what == 'answer':
                link.send(arg)
                return
            link.add_fault(arg)
        handler = getattr(self, 'on_%s_%d' % (link.kind, message.type), None)
        if handler is not None:
            try:
                handler(link, message.elements, data)
            except (ProtocolError, TypeError, ValueError, KeyError, IndexError) as e:
                # Values of a wrong kind or range get no answer; the link is served on.
                self.log.event(link, 'no-answer', type=message.type, error=str(e) or type(e).__name__)

    async def serve_raw(self, link):
        mode = self.options.raw
        if mode == 'send':
            link.send(self.raw_data, log=False)
            link.out.put_nowait(('close', None))
            while not link.closed:
                if not await link.reader.read(65536):
                    break
            return
        while True:
            await link.read_resumed.wait()
            chunk = await link.reader.read(65536)
            if not chunk:
                break
            link.received += len(chunk)
            if mode == 'echo':
                link.send(chunk, log=False)
                # Read no further while the peer does not take the echo: the queue stays short.
                while link.out.qsize() > 8 and not link.closed:
                    await asyncio.sleep(0.005)
        if mode == 'count':
            link.send(b'%d\n' % link.received, log=False)
        link.out.put_nowait(('close', None))
        await asyncio.sleep(0)

    async def pinger(self, link):
        while not link.closed:
            await asyncio.sleep(self.keepalive)
            if link.fault('silence') or link.closed:
                continue
            n = link.next_ping
            link.next_ping += 1
            link.outstanding[n] = link.send_message(44, {0: n})
            link.pings += 1
            while len(link.outstanding) > 64:
                link.outstanding.pop(min(link.outstanding))

    # ---- lobby ----
    def on_lobby_0(self, link, e, data):
        answer = {0: SERVER_TEXT, 1: 0, 2: '', 3: 1}
        for name, result, address in (('ack-update', -1, None), ('ack-refused', -2, ''), ('ack-redirect', -3, None),
                                      ('ack-long', -3, '127.0.0.1:' + '5' * 290)):
            f = link.fault(name)
            if f is not None:
                answer[1] = result
                answer[2] = f.arg if address is None else address
                if result == -2:
                    answer[0] = 'This server does not take this client'
                link._spend(f)
                break
        link.send_message(2, answer)

    def refuse_login(self, link):
        """True when a login-code fault answered the login."""
        f = link.fault('login-code')
        if f is None:
            return False
        link._spend(f)
        link.send_message(6, {0: f.arg, 1: LOGIN_REFUSALS.get(f.arg, 'The login is refused')})
        return True

    def on_lobby_5(self, link, e, data):
        name, password = e.get(0), e.get(1)
        if self.refuse_login(link):
            return
        if not isinstance(name, str) or not isinstance(password, str) or not name:
            link.send_message(6, {0: -1, 1: 'The login lacks a name or a password'})
            return
        if name == 'guest':
            account = self.accounts.add_guest()
        else:
            account = self.accounts.check(name, password)
        if account is None:
            link.send_message(6, {0: -3, 1: 'Wrong name or password'})
            return
        link.token = secrets.token_hex(16)
        link.account = account
        link.send_message(6, {0: account['id'], 1: link.token, 2: '', 3: account['name'], 4: 0, 5: ''})
        if self.close_after_login > 0:
            self.close_after_login -= 1
            self.log.event(link, 'close-after-login', left=self.close_after_login)
            link.out.put_nowait(('close', None))  # after the answer

    def on_lobby_25(self, link, e, data):
        key = e.get(0, '')
        if isinstance(key, str):
            self.key_requests[key] = self.key_requests.get(key, 0) + 1
        link.send_message(17, {0: key, 1: self.guest_login if key == 'guestLogin' else ''})

    def on_lobby_44(self, link, e, data):
        self.check_echo(link, e, data)

    def on_lobby_57(self, link, e, data):
        link.send_message(58, {0: self.accounts.salt_for(e.get(0, ''))})

    def on_lobby_59(self, link, e, data):
        link.token = None
        self.log.event(link, 'logout')

    def on_lobby_107(self, link, e, data):
        name = e.get(0, '')
        refusal = self.accounts.name_refusal(name)
        if refusal:
            link.send_message(108, {0: -2, 1: refusal})
        elif self.accounts.taken(name):
            link.send_message(108, {0: -1, 1: 'This name is taken'})
        else:
            # The salt the login nonce gives for this name, so that it stays the account's one.
            salt = self.accounts.salt_for(name)
            link.pending_salts[name] = salt
            link.send_message(108, {0: 0, 1: salt})

    def on_lobby_109(self, link, e, data):
        name, mail, digest, kind = e.get(0, ''), e.get(1, ''), e.get(2, ''), e.get(3, 0)
        f = link.fault('account-code')
        if f is not None:
            link._spend(f)
            link.send_message(110, {0: f.arg, 1: ACCOUNT_REFUSALS.get(f.arg, 'The account is refused')})
            return
        if self.accounts.name_refusal(name) or self.accounts.taken(name):
            link.send_message(110, {0: -1, 1: 'This name cannot be had'})
        elif not re.fullmatch(r'[^@\s]+@[^@\s]+', mail) or len(mail) > accounts.MAIL_MAX:
            link.send_message(110, {0: -2, 1: 'This e-mail address is not valid'})
        elif kind != 0 or name not in link.pending_salts or not accounts.DIGEST.match(digest):
            link.send_message(110, {0: -3, 1: 'Check the name first'})
        else:
            self.accounts.add(name, mail, link.pending_salts.pop(name), digest)
            link.send_message(110, {0: 0, 1: name})

    def on_lobby_111(self, link, e, data):
        if self.refuse_login(link):
            return
        link.send_message(6, {0: -1, 1: 'External accounts are not available on this server'})

    def check_echo(self, link, e, data):
        n = e.get(0)
        if not isinstance(n, int) or n < 0:
            return  # the client's own keep-alive is never answered
        if link.outstanding.get(n) == data:
            del link.outstanding[n]
            link.echoes += 1
        else:
            link.wrong_echoes += 1
            self.log.event(link, 'wrong-echo', value=n)

    # ---- game ----
    def on_game_44(self, link, e, data):
        link.send(data)

    # ---- control ----
    async def control(self, reader, writer):
        try:
            while True:
                try:
                    line = await reader.readline()
                except (ValueError, asyncio.LimitOverrunError):
                    line = b''
                    writer.write(b'error line too long\n')
                if not line:
                    break
                if len(line) > notation.MAX_EXPRESSION + 256:
                    writer.write(b'error line too long\n')
                    break
                try:
                    answer = await self.command(line.decode('utf-8').strip())
                except (ValueError, ProtocolError, KeyError, IndexError, UnicodeDecodeError) as e:
                    answer = 'error %s' % (str(e) or type(e).__name__)
                writer.write(answer.replace('\n', ' ').encode('utf-8', 'backslashreplace') + b'\n')
                await writer.drain()
        except (ConnectionError, OSError):
            pass
        finally:
            writer.close()

    async def command(self, line):
        words = line.split()
        if not words:
            return 'error empty command'
        verb, args = words[0], words[1:]
        if verb == 'list':
            items = ['%d:%s:%d:in=%d:out=%d:pings=%d:echoes=%d:wrong=%d' % (
                l.id, l.kind, l.peer, l.received, l.written, l.pings, l.echoes, l.wrong_echoes)
                for l in self.links.values()]
            return ' '.join(['ok', str(len(items))] + items)
        if verb == 'send':
            link = self.links[int(args[0])]
            rest = line.split(None, 2)[2]
            if rest.startswith('hex '):
                data = bytes.fromhex(rest[4:])
            else:
                data = notation.build(rest)
            link.send(data)
            return 'ok %d' % len(data)
        if verb == 'wait':
            t = int(args[0])
            timeout = float(args[1]) if len(args) > 1 else 5.0
            conn = int(args[2]) if len(args) > 2 else None
            found = await self.wait_for(t, min(timeout, 300.0), conn)
            if found is None:
                return 'timeout'
            link_id, message = found
            secret = catalogue.secret_elements(TO_SERVER, message)
            shown = ' '.join('%d=%s' % (n, '"<redacted>"' if n in secret else to_line(v))
                             for n, v in sorted(message.elements.items()))
            return ('ok %d %s' % (link_id, shown)).rstrip()
        if verb == 'fault':
            target, f = args[0], parse_fault(args[1:])
            links = list(self.links.values()) if target == 'all' else (
                [] if target == 'new' else [self.links[int(target)]])
            if target == 'new':
                self.new_faults.append(f)
            for link in links:
                link.add_fault(f)
            return 'ok'
        if verb == 'clear':
            for link in ([self.links[int(args[0])]] if args else list(self.links.values())):
                link.clear_faults()
            if not args:
                self.new_faults = []
            return 'ok'
        if verb == 'account':
            name, password = args[0], args[1]
            mail = args[2] if len(args) > 2 else ''
            refusal = self.accounts.name_refusal(name)
            if refusal or self.accounts.taken(name):
                return 'error %s' % (refusal or 'name taken')
            account = self.accounts.add_with_password(name, password, mail)
            return 'ok %d' % account['id']
        if verb == 'guest-login':
            if args[0] not in GUEST_LOGIN_MODES:
                return 'error guest-login needs one of %s' % ', '.join(GUEST_LOGIN_MODES)
            self.guest_login = args[0]
            return 'ok'
        if verb == 'key-requests':
            return 'ok %d' % self.key_requests.get(args[0], 0)
        if verb == 'room-status':
            self.room_status = int(args[0])
            self.send_room()
            return 'ok'
        if verb == 'push':
            link, what = self.links[int(args[0])], args[1]
            text = line.split(None, 3)[3] if len(words) > 3 else ''
            if what == 'notification':
                link.send_message(45, {0: 1, 1: text or 'A message from the server', 2: 0})
            elif what == 'flags':
                link.send_message(71, {0: int(text or 0)})
            elif what == 'advert':
                link.send_message(80, {0: 'offer', 1: text or 'Our own offer', 2: offer_picture(),
                                       3: 5, 4: 0, 5: [], 6: 'http://127.0.0.1/offer', 7: 0, 8: '', 9: ''})
            elif what == 'chat':
                link.send_message(64, {0: 1, 1: text or 'Hello from the lobby', 2: self.world.bot['id']})
            elif what == 'players':
                link.send_message(8, {0: [], 1: 0, 2: GAME_ID, 3: int(text or 0)})
            else:
                return 'error push notification|flags|advert|chat|players'
            return 'ok'
        if verb == 'challenge':
            return 'ok %d' % self.challenge_from_bot(self.links[int(args[0])])
        if verb == 'bot-say':
            return 'ok %d' % self.bot_say(line.split(None, 1)[1] if len(words) > 1 else 'Good luck!')
        if verb == 'close-after-login':
            count = int(args[0])
            if count < 0:
                return 'error close-after-login needs 0 or more'
            self.close_after_login = count
            return 'ok'
        if verb == 'coins':
            return self.coins_command(args)
        if verb == 'gifts':
            return self.gifts_command(args)
        if verb == 'close':
            self.links[int(args[0])].out.put_nowait(('close', None))  # after what is queued
            return 'ok'
        return 'error unknown command %s' % verb

    async def wait_for(self, t, timeout, conn):
        deadline = time.monotonic() + timeout
        async with self.inbox_changed:
            while True:
                for i, (link_id, message) in enumerate(self.inbox):
                    if message.type == t and (conn is None or conn == link_id):
                        del self.inbox[i]
                        self.inbox_octets -= message.size
                        return link_id, message
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                try:
                    await asyncio.wait_for(self.inbox_changed.wait(), left)
                except asyncio.TimeoutError:
                    return None


def offer_picture():
    """The advert's picture: the offer card drawn by tools/assets/images/mkofferpicture and kept
    beside the server, or a plain generated one when that file is missing."""
    try:
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'pictures', 'offer.png'), 'rb') as f:
            return f.read()
    except OSError:
        return world.png(64, 32, (200, 120, 40))


def load_script(path):
    """Steps "on T answer MESSAGE" (hex or the notation) and "on T fault NAME [ARG] [for N]"."""
    steps = []
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith('#'):
                continue
            words = line.split(None, 3)
            if len(words) < 4 or words[0] != 'on' or words[2] not in ('answer', 'fault'):
                raise ValueError('%s:%d: expected "on T answer M" or "on T fault F"' % (path, number))
            t = int(words[1])
            if words[2] == 'answer':
                text = words[3]
                data = notation.build(text) if '(' in text else bytes.fromhex(text)
                ber.message_length(data)
                steps.append((t, 'answer', data))
            else:
                steps.append((t, 'fault', parse_fault(words[3].split())))
    return steps


def write_ports(path, ports):
    folder = os.path.dirname(os.path.abspath(path))
    fd, temp = tempfile.mkstemp(prefix='.ports-', dir=folder)
    with os.fdopen(fd, 'w') as f:
        for name, port in ports:
            f.write('%s %d\n' % (name, port))
    os.replace(temp, path)


async def run(options, script, faults):
    server = Server(options, script, faults)
    if options.raw == 'send':
        server.raw_data = bytes.fromhex(options.raw_data) if options.raw_data else bytes(
            i & 0xFF for i in range(options.raw_size))
    listeners, ports = [], []

    async def listen(kind, port):
        handler = (lambda r, w: server.serve(kind, r, w)) if kind != 'control' else server.control
        s = await asyncio.start_server(handler, HOST, port, reuse_address=True, limit=1 << 20)
        listeners.append(s)
        ports.append((kind, s.sockets[0].getsockname()[1]))

    if options.raw:
        await listen('raw', options.port)
    else:
        await listen('lobby', options.port)
        await listen('game', options.game_port)
        server.game_port = ports[-1][1]
    if options.control is not None:
        await listen('control', options.control)
    if options.ports_file:
        write_ports(options.ports_file, ports)
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    server.log.write(event='start', ports=dict(ports))
    await stop.wait()
    for s in listeners:
        s.close()
    for link in list(server.links.values()):
        link.close()
    for task in list(server.tasks):
        task.cancel()
    server.log.write(event='stop')


def bot_modes():
    import bot
    return bot.MODES


def bot_hostile():
    import bot
    return bot.HOSTILE


def hostile_kinds(text):
    kinds = [k for k in text.split(',') if k]
    unknown = [k for k in kinds if k not in bot_hostile()]
    if unknown:
        raise argparse.ArgumentTypeError('unknown hostile packet %s' % ', '.join(unknown))
    return tuple(kinds)


def main(argv=None):
    p = argparse.ArgumentParser(description='Development lobby and game server (127.0.0.1 only).')
    p.add_argument('--host', default=HOST)
    p.add_argument('--port', type=int, default=5000, help='lobby port, or the raw port (0: a free one)')
    p.add_argument('--game-port', type=int, default=5001)
    p.add_argument('--control', type=int, help='control port (0: a free one)')
    p.add_argument('--ports-file')
    p.add_argument('--state', help='folder of the accounts')
    p.add_argument('--log', help='JSON-lines log of every message')
    p.add_argument('--script')
    p.add_argument('--fault', action='append', help='NAME [ARG] [for N], on every connection')
    p.add_argument('--keepalive', type=float, default=KEEPALIVE_MAX, help='seconds between pings (at most 25)')
    p.add_argument('--silence', type=float, default=SILENCE, help='seconds of silence that close a link')
    p.add_argument('--raw', choices=['echo', 'count', 'send'])
    p.add_argument('--raw-data', help='hex octets the send mode sends')
    p.add_argument('--raw-size', type=int, default=0, help='octets 0, 1, 2, ... the send mode sends')
    p.add_argument('--world', help='world.json of players, results and the shop (default: the one beside)')
    p.add_argument('--players', type=int, default=0,
                   help='answer the player lists from N players of our own and the connected clients')
    p.add_argument('--packs', help='folder of language and theme packs and downloadable data files')
    p.add_argument('--bot', action='store_true', help='the bot takes challenges and waiting players')
    p.add_argument('--bot-wait', type=float, default=5.0, help='seconds a lone player waits for the bot')
    p.add_argument('--bot-accept', type=float, default=1.0, help='seconds before the bot accepts a challenge')
    p.add_argument('--bot-mode', choices=bot_modes(), default='random')
    p.add_argument('--bot-seed', type=int, default=1)
    p.add_argument('--bot-think', type=float, default=1.0, help='seconds the bot thinks before its move')
    p.add_argument('--bot-turn-time', type=float, default=31.0, help='seconds before the bot times out (mode timeout)')
    p.add_argument('--bot-leave-after', type=int, default=3, help='the bot\'s moves before it leaves (mode leave)')
    p.add_argument('--bot-hostile', type=hostile_kinds, default=(),
                   help='comma-separated hostile packets the bot sends once each: ' + ', '.join(bot_hostile()))
    p.add_argument('--seat0', choices=['client', 'bot'], default='client')
    p.add_argument('--first', choices=['client', 'bot'], default='client')
    p.add_argument('--close-after-login', type=int, default=0, help='the first N accepted logins close their link')
    p.add_argument('--guest-login', choices=GUEST_LOGIN_MODES, default='1',
                   help='the value of "guestLogin": 1 offers the guest button, 0 hides it, null leaves it')
    p.add_argument('--ready-timeout', type=float, default=30.0, help='seconds every player has to be ready')
    options = p.parse_args(argv)
    if options.host != HOST:
        p.error('the development server listens on 127.0.0.1 only')
    if options.close_after_login < 0:
        p.error('--close-after-login needs 0 or more')
    if not 0 < options.keepalive <= KEEPALIVE_MAX or options.silence <= 0:
        p.error('--keepalive needs 0 to 25 seconds (not 0), --silence a positive number of seconds')
    try:
        script = load_script(options.script) if options.script else []
        faults = [parse_fault(fault.split()) for fault in options.fault or []]
    except (ValueError, ProtocolError, OSError) as e:
        p.error(str(e))
    asyncio.run(run(options, script, faults))
    return 0


if __name__ == '__main__':
    sys.exit(main())
