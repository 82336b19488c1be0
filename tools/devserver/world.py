"""The development server's world: players, groups, achievements, tournaments, results and the
shop read from world.json, the pictures it draws (PNG, written with zlib) and the packs folder."""

import functools
import hashlib
import json
import os
import re
import struct
import zlib

DEFAULT = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'world.json')


@functools.lru_cache(maxsize=256)
def png(width, height, colour, mark=0):
    """A small picture of our own: the colour with lighter diagonal bands whose place depends on
    mark, as an RGB PNG (kept, so that a picture asked for again costs nothing)."""
    r, g, b = colour
    plain, light = bytes((r, g, b)), bytes((min(255, r + 60), min(255, g + 60), min(255, b + 60)))
    period = max(4, width // 2)
    # One line of two periods; each row is a window of it shifted by one pixel.
    line = b''.join(light if x % period < 2 else plain for x in range(width + period))
    rows = []
    for y in range(height):
        at = 3 * ((y + mark) % period)
        rows.append(b'\x00' + line[at:at + 3 * width])  # filter: none

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(b''.join(rows), 9))
            + chunk(b'IEND', b''))


@functools.lru_cache(maxsize=8)
def _picture_file(name):
    try:
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'pictures', name), 'rb') as f:
            return f.read()
    except OSError:
        return None


def player_picture(player_id, colour):
    """A player's picture: one of the gem pictures drawn by tools/assets/images/mkplayerpictures
    beside this file, picked by the id; without those files, a plain one of the player's colour."""
    return _picture_file('player-%d.png' % (player_id % 5)) or png(32, 32, tuple(colour), player_id)


class Packs:
    """The files of --packs: languages "language_<code>_<scope>.kmp", themes "theme_<name>.kmp",
    and every regular file as a downloadable data file (ids from 1 in name order)."""

    def __init__(self, folder):
        self.files = []
        self.languages = {}
        self.themes = {}
        if not folder:
            return
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if not os.path.isfile(path) or os.path.islink(path):
                continue
            with open(path, 'rb') as f:
                data = f.read()
            entry = {'id': len(self.files) + 1, 'name': name, 'data': data,
                     'md5': hashlib.md5(data).digest()}
            self.files.append(entry)
            m = re.fullmatch(r'language_([A-Za-z0-9-]{1,32})_([A-Za-z0-9-]{1,32})\.kmp', name)
            if m:
                self.languages[(m.group(1), m.group(2))] = entry
            m = re.fullmatch(r'theme_([A-Za-z0-9_-]{1,32})\.kmp', name)
            if m:
                self.themes[m.group(1)] = entry

    def file(self, file_id):
        if isinstance(file_id, int) and 1 <= file_id <= len(self.files):
            return self.files[file_id - 1]
        return None


class World:
    def __init__(self, path=None):
        with open(path or DEFAULT, encoding='utf-8') as f:
            data = json.load(f)
        self.bot = data['bot']
        self.players = data['players']
        self.by_id = {p['id']: p for p in self.players}
        self.groups = data.get('groups', [])
        self.tournaments = data.get('tournaments', [])
        self.achievements = data.get('achievements', [])
        self.results = data.get('results', [])
        self.image_links = data.get('image_links', {})
        self.coins = data.get('coins', 0)
        shop = data.get('shop', {})
        self.shop_groups = shop.get('groups', [])
        self.items = shop.get('items', [])
        self.item_by_id = {i['id']: i for i in self.items}
        # Every account owns these (item id -> count or seconds left) when it first looks.
        self.starter = {int(k): v for k, v in shop.get('starter', {}).items()}
        self.starter_enabled = shop.get('starter_enabled', [])
        # Items that are only given to a player ([113] to [115]), never listed in the shop.
        self.player_gifts = shop.get('player_gifts', [])
        self.gift_by_id = {**self.item_by_id, **{i['id']: i for i in self.player_gifts}}

    def player_item(self, p):
        """A PlayerListItem of [20]."""
        followers = p.get('followers', [0, 0])
        return {0: p['id'], 1: p['name'], 2: p.get('text', ''), 3: p.get('third', ''), 4: p.get('location', ''),
                5: p.get('flags', 0), 6: p.get('comment', ''), 7: {0: 0, 1: p.get('rank', 0), 2: p.get('score', 0)},
                8: p.get('wins', 0), 9: p.get('losses', 0), 10: p.get('ties', 0), 11: followers[0],
                12: followers[1]}

    def avatar(self, player_id):
        """The picture of one of these players, or None for a player who is not one of them."""
        p = self.by_id.get(player_id)
        return player_picture(player_id, p['colour']) if p and 'colour' in p else None

    def item_icon(self, item, size):
        """An item's icon: size 0 the small one, 1 the large one, drawn by tools/assets/images/mkshopicons
        beside this file; without that file, or for a size in pixels, a plain picture of its colour."""
        name = {0: 'small', 1: 'large'}.get(size)
        if name:
            path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'icons',
                                'item-%d-%s.png' % (item['id'], name))
            if os.path.exists(path):
                with open(path, 'rb') as f:
                    return f.read()
        side = {0: 48, 1: 128}.get(size, max(8, min(size, 128)) if isinstance(size, int) else 32)
        return png(side, side, tuple(item['colour']), item['id'])

    def shop_item(self, i, enabled=0, owned=0):
        return {0: i['id'], 1: i['name'], 2: i.get('short', ''), 3: i.get('full', ''), 4: i.get('price', 0),
                5: i.get('gift', 0), 6: i.get('refill', 0), 7: i.get('group', 0), 8: 0,
                9: owned or i.get('count', 0), 10: 0, 11: enabled, 12: i.get('file', 0), 13: i['name'], 14: 0}
