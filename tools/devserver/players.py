"""The development server's players fixture (--players N): N named players and every connected
client, answered page by page to QueryPlayers [19] as the lobby does: the global list in two groups
(who is online, then everyone else), a search by name without groups, the players the asker
follows, the asker's own entry, and each listed player's avatar [85].

Mixed into the server class beside the lobby; without --players the lobby answers from world.json."""

NAMES = [
    'Amber', 'Basalt', 'Cedar', 'Dahlia', 'Ember', 'Fennel', 'Garnet', 'Hazel', 'Indigo', 'Juniper',
    'Kestrel', 'Linden', 'Marigold', 'Nimbus', 'Opal', 'Pebble', 'Quartz', 'Rowan', 'Saffron', 'Thistle',
    'Umber', 'Violet', 'Willow', 'Xenia', 'Yarrow',
]
LOCATIONS = ['Harbour Town', 'Old Mill', 'Riverside', 'Hilltop', 'North Gate']
COMMENTS = ['Gems all day', 'Looking for a rematch', 'New here, say hi', 'Chains of five or nothing', '']
FIRST_ID = 20001
PAGE_MAX = 200
BATCH = 10
# Query kinds: the followed players wherever these bits are set; the own entry.
FOLLOW_BITS = 0x40 | 0x80
SELF_KIND = 32
FOLLOWED, BLOCKED, ONLINE = 0x10, 0x100, 0x1


def fixture_players(count):
    """count players of our own: the first 25 by name, the rest numbered; every third one online."""
    players = []
    for i in range(count):
        name = NAMES[i] if i < len(NAMES) else 'Player %05d' % (i + 1)
        wins, losses, ties = (i * 7) % 40, (i * 3) % 25, i % 4
        players.append({'id': FIRST_ID + i, 'name': name, 'location': LOCATIONS[i % len(LOCATIONS)],
                        'comment': COMMENTS[i % len(COMMENTS)], 'flags': ONLINE if i % 3 == 0 else 0,
                        'rank': i + 1, 'score': 2000 - i, 'wins': wins, 'losses': losses, 'ties': ties,
                        'followers': [i % 9, (i * 5) % 31],
                        'colour': [60 + (i * 37) % 180, 70 + (i * 53) % 160, 90 + (i * 71) % 150]})
    return players


class PlayersMixin:
    def init_players(self, count):
        self.fixture = fixture_players(count) if count else None

    def client_players(self, asker):
        """The other connected clients, online, in the order they came (where they are from is not
        known: the status says they are online)."""
        out = []
        for link in self.links.values():
            if link.kind != 'lobby' or not link.account or link.closed or link is asker:
                continue
            account = link.account
            if any(p['id'] == account['id'] for p in out):
                continue
            out.append({'id': account['id'], 'name': account['name'], 'location': '', 'comment': '',
                        'flags': ONLINE, 'rank': 0, 'score': 1000, 'wins': 0, 'losses': 0, 'ties': 0,
                        'followers': [0, 0]})
        return out

    def player_flags(self, link, p):
        own = self.own_id(link)
        flags = p.get('flags', 0) & ONLINE
        if self.follows.get(own, {}).get(p['id']) == 0:
            flags |= FOLLOWED
        if self.blocks.get(own, {}).get(p['id']):
            flags |= BLOCKED
        return flags

    def fixture_item(self, link, p):
        q = dict(p)
        q['flags'] = self.player_flags(link, p)
        return self.world.player_item(q)

    def own_entry(self, link):
        return {'id': self.own_id(link), 'name': self.own_name(link), 'location': 'Here', 'comment': 'That is me',
                'flags': ONLINE, 'rank': 0, 'score': 1000, 'wins': 0, 'losses': 0, 'ties': 0,
                'followers': [0, 0]}

    def fixture_answer(self, link, e):
        """([20] header groups or None, the players of the list in order) for the query e."""
        kind, text = e.get(0, 0), e.get(3, '')
        text = text if isinstance(text, str) else ''
        if kind & SELF_KIND:
            return None, [self.own_entry(link)]
        roster = self.client_players(link) + self.fixture
        if kind & FOLLOW_BITS:
            followed = self.follows.get(self.own_id(link), {})
            return None, [p for p in roster if followed.get(p['id']) == 0]
        if text:
            return None, [p for p in roster if text.lower() in p['name'].lower()]
        online = [p for p in roster if p.get('flags', 0) & ONLINE]
        others = [p for p in roster if not p.get('flags', 0) & ONLINE]
        return [{0: 'Online now', 1: len(online)}, {0: 'All players', 1: len(others)}], online + others

    def answer_fixture_query(self, link, e):
        kind, offset, count = e.get(0, 0), e.get(1, 0), e.get(2, BATCH)
        groups, players = self.fixture_answer(link, e)
        if not isinstance(offset, int) or offset < 0:
            link.send_message(20, {0: len(players), 1: -1, 2: kind, 3: [], 4: groups or []})
            return
        count = max(0, min(count, PAGE_MAX)) if isinstance(count, int) else BATCH
        wanted = players[offset:offset + count]
        for at in range(0, len(wanted), BATCH):
            batch = wanted[at:at + BATCH]
            link.send_message(20, {0: len(players), 1: offset + at, 2: kind,
                                   3: [self.fixture_item(link, p) for p in batch], 4: []})
            self.send_avatars(link, [p['id'] for p in batch])
