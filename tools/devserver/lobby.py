"""The lobby answers of the development server beyond the login: player lists and avatars,
tournament scores, follows and blocks, rooms and challenges, packs, achievements, recent results,
image-and-link buttons, the shop, coins and the downloadable data files.

Mixed into the server class; each on_lobby_T answers message type T of a lobby link."""

import asyncio
import os
import time

from players import SELF_KIND
from world import player_picture, png

GAME_ID = 28
BATCH = 10
CHUNK_MAX = 16384
PICTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'pictures')


def date_now():
    t = time.gmtime()
    return (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec)


class LobbyMixin:
    def init_lobby(self):
        self.follows = {}     # account id -> {player id: value}
        self.statuses = {}    # account id -> {player id: value}
        self.blocks = {}      # account id -> {player id: flag}
        self.coins = {}       # account id -> coins
        self.owned = {}       # account id -> {item id: count}
        self.enabled = {}     # account id -> {item id: flag}
        self.gift_choice = None  # the item ids [114] offers, set by the control; None: every gift
        self.room = []        # lobby links in the room, in order of entry
        self.room_status = 0
        self.challenges = {}
        self.next_challenge = 1

    # ---- helpers ----
    def own_id(self, link):
        return link.account['id'] if link.account else 0

    def own_name(self, link):
        return link.account['name'] if link.account else ''

    def lobby_record(self, player_id, name, text=''):
        return {0: player_id, 1: name, 2: text, 3: date_now(), 4: 0, 5: '', 6: date_now()}

    def link_record(self, link):
        return self.lobby_record(self.own_id(link), self.own_name(link))

    def bot_record(self):
        return self.lobby_record(self.world.bot['id'], self.world.bot['name'], self.world.bot.get('text', ''))

    def lobby_link_of(self, player_id):
        for link in self.links.values():
            if link.kind == 'lobby' and link.account and link.account['id'] == player_id and not link.closed:
                return link
        return None

    def send_avatars(self, link, ids):
        for player_id in ids:
            picture = self.player_picture(player_id)
            if picture:
                link.send_message(85, {0: player_id, 1: 0, 2: picture})

    def player_picture(self, player_id):
        """The picture of a player who has one: world.json's players and the --players fixture's.
        An account or a guest has none, and the server sends nothing for them, so the client keeps
        its default avatar."""
        picture = self.world.avatar(player_id)
        if picture is None:
            for p in getattr(self, 'fixture', None) or ():
                if p['id'] == player_id:
                    return player_picture(player_id, p['colour'])
        return picture

    def balance(self, link):
        return self.coins.setdefault(self.own_id(link), self.world.coins)

    # ---- players ----
    def on_lobby_19(self, link, e, data):
        if getattr(self, 'fixture', None) is not None:
            self.answer_fixture_query(link, e)
            return
        kind, offset, count = e.get(0, 0), e.get(1, 0), e.get(2, BATCH)
        groups, players = self.world_answer(link, e)
        link.send_message(20, {0: len(players), 1: -1, 2: kind, 3: [], 4: groups})
        offset = max(0, offset) if isinstance(offset, int) else 0
        count = max(0, min(count, 200)) if isinstance(count, int) else BATCH
        wanted = players[offset:offset + count]
        for at in range(0, len(wanted), BATCH):
            batch = wanted[at:at + BATCH]
            link.send_message(20, {0: len(players), 1: offset + at, 2: kind,
                                   3: [self.world.player_item(p) for p in batch], 4: []})
            self.send_avatars(link, [p['id'] for p in batch])

    def world_answer(self, link, e):
        """(the [20] header's groups, the players in order) of world.json for the query e: the
        asker's own entry alone for the own kind, the players whose name holds the text for a
        search, else the world's first group (everyone the asker does not follow) and its second
        (those it follows), each group's value being its number of players."""
        kind, text = e.get(0, 0), e.get(3, '')
        text = text if isinstance(text, str) else ''
        if kind & SELF_KIND:
            return [], [self.own_entry(link)]
        if text:
            return [], [p for p in self.world.players if text.lower() in p['name'].lower()]
        followed = self.follows.get(self.own_id(link), {})
        parts = [[p for p in self.world.players if followed.get(p['id']) != 0],
                 [p for p in self.world.players if followed.get(p['id']) == 0]]
        if len(self.world.groups) < 2:
            parts = [parts[0] + parts[1]]
        groups = [{0: g['name'], 1: len(part)} for g, part in zip(self.world.groups, parts)]
        return groups, [p for part in parts for p in part]

    def on_lobby_18(self, link, e, data):
        match = self.matches.get(e.get(0))
        ids = [p['id'] for p in match.players] if match else []
        items = []
        for player_id in ids:
            p = self.world.by_id.get(player_id)
            if p is None:
                p = {'id': player_id, 'name': next((q['name'] for q in match.players if q['id'] == player_id), '')}
            items.append(self.world.player_item(p))
        link.send_message(20, {0: len(items), 1: 0, 2: 256, 3: items, 4: []})
        self.send_avatars(link, ids)

    def on_lobby_14(self, link, e, data):
        ids, kind, flag = e.get(0, []), e.get(1, 0), e.get(2, 0)
        names = list(self.world.tournaments)
        scores = []
        for player_id in ids[:200]:
            p = self.world.by_id.get(player_id, {})
            values = list(p.get('scores', []))
            scores.append({0: player_id, 1: (values + [0] * len(names))[:len(names)]})
        link.send_message(16, {0: names, 1: scores, 2: kind})
        if kind == 8:  # the challenger's picture for the challenge dialog
            self.send_avatars(link, ids[:1])

    def on_lobby_21(self, link, e, data):
        target, value, text = e.get(0, 0), e.get(3, 0), e.get(4, '')
        self.follows.setdefault(self.own_id(link), {})[target] = value
        name = self.world.by_id.get(target, {}).get('name', '')
        link.send_message(21, {0: self.own_id(link), 1: target, 2: 1, 3: value, 4: text, 5: name})

    def on_lobby_22(self, link, e, data):
        target, value, text = e.get(1, 0), e.get(3, 0), e.get(4, '')
        self.statuses.setdefault(self.own_id(link), {})[target] = value
        name = self.world.by_id.get(target, {}).get('name', '')
        link.send_message(22, {0: self.own_id(link), 1: target, 2: 1, 3: value, 4: text, 5: name})

    def on_lobby_76(self, link, e, data):
        self.blocks.setdefault(self.own_id(link), {})[e.get(0, 0)] = 1 if e.get(1) else 0
        self.log.event(link, 'block', player=e.get(0, 0), flag=e.get(1, 0))

    # ---- rooms and challenges ----
    def room_players(self):
        return [self.link_record(l) for l in self.room]

    def send_room(self):
        for l in self.room:
            l.send_message(8, {0: self.room_players(), 1: 0, 2: GAME_ID, 3: self.room_status})

    def on_lobby_7(self, link, e, data):
        if link not in self.room:
            self.room.append(link)
        self.send_room()
        self.quick_play()

    def on_lobby_9(self, link, e, data):
        self.leave_room(link)

    def leave_room(self, link):
        if link in self.room:
            self.room.remove(link)
            self.send_room()

    def on_lobby_38(self, link, e, data):
        targets, text = e.get(1, []), e.get(2, '')
        for target in targets[:16]:
            challenge = self.next_challenge
            self.next_challenge += 1
            self.challenges[challenge] = (self.own_id(link), target)
            if target == self.world.bot['id'] and self.options.bot:
                self.bot_accepts(link)
                continue
            other = self.lobby_link_of(target)
            if other is None:
                link.send_message(40, {0: 0, 1: GAME_ID, 2: target, 3: self.own_id(link), 4: '', 5: '', 6: ''})
                continue
            other.send_message(39, {0: challenge, 1: self.own_id(link), 2: self.own_name(link), 3: text,
                                    4: GAME_ID, 5: 0})

    def bot_accepts(self, link):
        async def later():
            await asyncio.sleep(self.options.bot_accept)
            if link.closed:
                return
            bot = self.world.bot
            link.send_message(40, {0: 1, 1: GAME_ID, 2: bot['id'], 3: self.own_id(link), 4: '', 5: '',
                                   6: bot['name']})
            self.start_match([link, None])
        self.spawn(later())

    def challenge_from_bot(self, link):
        """The bot challenges the player of that link, as another player's client would."""
        challenge = self.next_challenge
        self.next_challenge += 1
        bot = self.world.by_id.get(self.world.bot['id'], self.world.bot)
        self.challenges[challenge] = (bot['id'], self.own_id(link))
        link.send_message(39, {0: challenge, 1: bot['id'], 2: bot['name'], 3: '', 4: bot.get('rank', 0),
                               5: bot.get('score', 0)})
        return challenge

    def on_lobby_40(self, link, e, data):
        answer, challenger = e.get(0, 0), e.get(3, 0)
        if challenger == self.world.bot['id'] and self.options.bot:
            # The bot's own challenge: accepted, it plays; refused, it waits for the next one.
            self.log.event(link, 'answer-to-bot', answer=answer)
            if answer == 1:
                self.start_match([link, None])
            return
        other = self.lobby_link_of(challenger)
        if other is None:
            self.log.event(link, 'answer-to-nobody', player=challenger)
            return
        other.send_message(40, {0: answer, 1: e.get(1, GAME_ID), 2: self.own_id(link), 3: challenger,
                                4: e.get(4, ''), 5: e.get(5, ''), 6: self.own_name(link)})
        if answer == 1:
            self.start_match([other, link])

    # ---- packs ----
    def on_lobby_28(self, link, e, data):
        link.send_message(29, {0: [{0: code, 1: scope, 2: f['md5'].hex(), 3: len(f['data'])}
                                   for (code, scope), f in sorted(self.packs.languages.items())]})

    def on_lobby_30(self, link, e, data):
        code, scope = e.get(0, ''), e.get(1, '')
        f = self.packs.languages.get((code, scope))
        if f is None:
            link.send_message(31, {0: code, 1: scope, 2: '', 3: 0, 4: b''})
        else:
            link.send_message(31, {0: code, 1: scope, 2: f['md5'].hex(), 3: len(f['data']), 4: f['data']})

    def on_lobby_32(self, link, e, data):
        name = e.get(0, '')
        f = self.packs.themes.get(name) or (next(iter(self.packs.themes.values())) if not name and self.packs.themes
                                              else None)
        if f is None:
            link.send_message(33, {0: name, 1: '', 2: b''})
        else:
            link.send_message(33, {0: f['name'][6:-4], 1: f['md5'].hex(), 2: f['data']})

    def on_lobby_37(self, link, e, data):
        self.log.event(link, 'language', code=e.get(0, ''))

    # ---- achievements, results, buttons ----
    def on_lobby_10(self, link, e, data):
        items = [{0: a['id'], 1: a.get('points', 0), 2: a['name'], 3: a.get('text', ''), 4: a.get('image', ''),
                  5: a.get('date', '')} for a in self.world.achievements]
        link.send_message(11, {0: e.get(0, 0), 1: e.get(1, 0), 2: len(items), 3: items, 4: 0})

    def on_lobby_74(self, link, e, data):
        count = e.get(1, 10)
        own = [r for r in self.recent if self.own_id(link) in r['ids']]
        records = [{0: GAME_ID, 1: r['outcome'][self.own_id(link)], 2: r['points'], 3: 0,
                    4: r['names'][self.own_id(link)], 5: r['date']} for r in reversed(own)]
        records += [{0: GAME_ID, 1: r['result'], 2: r['points'], 3: 0, 4: r['opponent'], 5: tuple(r['date'])}
                    for r in self.world.results]
        link.send_message(75, {0: records[:max(0, count) if isinstance(count, int) else 10]})

    def on_lobby_51(self, link, e, data):
        key = e.get(0, '')
        entry = self.world.image_links.get(key)
        if entry is None:
            link.send_message(52, {0: key, 1: b'', 2: '', 3: '', 4: ''})
        else:
            link.send_message(52, {0: key, 1: self.link_picture(key, entry), 2: entry['link'], 3: entry['text'],
                                   4: ''})

    def link_picture(self, key, entry):
        """The picture of a button: our drawing in pictures/ when the world names one, else a
        generated one in the entry's colour."""
        name = entry.get('picture')
        if name:
            try:
                with open(os.path.join(PICTURES, os.path.basename(name)), 'rb') as f:
                    return f.read()
            except OSError:
                pass
        return png(64, 32, tuple(entry['colour']), len(key))

    # ---- shop ----
    def on_lobby_90(self, link, e, data):
        link.send_message(91, {0: self.balance(link)})

    def on_lobby_92(self, link, e, data):
        kind = e.get(0, 0)
        groups = [{0: g['id'], 1: g['name'], 2: g['type'], 3: 0, 4: 0, 5: len(items)}
                  for g, items in self.shop_listing(link, kind)]
        link.send_message(93, {0: kind, 1: groups})

    def owned_of(self, link):
        """The own account's items; the world's starter items the first time it asks."""
        account = self.own_id(link)
        owned = self.owned.setdefault(account, {})
        seeded = self.__dict__.setdefault('seeded', set())
        if account not in seeded:
            seeded.add(account)
            for item_id, count in self.world.starter.items():
                owned.setdefault(item_id, count)
            enabled = self.enabled.setdefault(account, {})
            for item_id in self.world.starter_enabled:
                enabled.setdefault(item_id, 1)
        return owned

    def shop_listing(self, link, kind):
        """(group, items) in the order the groups are announced: the shop (kind 0) lists every item of
        its groups, my items (kind 1) the owned ones of any group, the owned-item fetches (the other
        kinds) the items of the groups that name the kind."""
        if kind == 1:
            owned = self.owned_of(link)
            out = [(g, [i for i in self.world.items if i['group'] == g['id'] and i['id'] in owned])
                   for g in self.world.shop_groups]
            return [(g, items) for g, items in out if items]
        return [(g, [i for i in self.world.items if i['group'] == g['id']])
                for g in self.world.shop_groups if kind in g.get('kinds', [0])]

    def on_lobby_96(self, link, e, data):
        kind, size, offset = e.get(0, 0), e.get(1, 20), e.get(2, 0)
        owned = self.owned_of(link)
        enabled = self.enabled.get(self.own_id(link), {})
        items = [i for _, group in self.shop_listing(link, kind) for i in group] if isinstance(kind, int) else []
        size = max(0, min(size, 100)) if isinstance(size, int) else 20
        offset = max(0, offset) if isinstance(offset, int) else 0
        page = [self.world.shop_item(i, enabled.get(i['id'], 0), owned.get(i['id'], 0))
                for i in items[offset:offset + size]]
        link.send_message(97, {0: kind, 1: offset, 2: page})

    def on_lobby_99(self, link, e, data):
        size = e.get(1, 32)
        for item_id in e.get(0, [])[:32]:
            item = self.world.item_by_id.get(item_id)
            if item is not None:
                link.send_message(100, {0: item_id, 1: size, 2: self.world.item_icon(item, size)})

    def on_lobby_98(self, link, e, data):
        """An owned item switched: [106] item id, new state, error text, the item switched off with it.
        An item whose world entry carries a switch error keeps its state and answers that text; a
        board (a group of type 2) switched on switches the group's other board off."""
        item_id, flag = e.get(0, 0), 1 if e.get(1) else 0
        item = self.world.item_by_id.get(item_id)
        enabled = self.enabled.setdefault(self.own_id(link), {})
        if item is None or item_id not in self.owned_of(link):
            link.send_message(106, {0: item_id, 1: 0, 2: 'You do not own this item', 3: 0})
            return
        if item.get('switch_error'):
            link.send_message(106, {0: item_id, 1: enabled.get(item_id, 0), 2: item['switch_error'], 3: 0})
            return
        other = 0
        group = next((g for g in self.world.shop_groups if g['id'] == item['group']), {})
        if flag and group.get('type') == 2:
            for i in self.world.items:
                if i['group'] == item['group'] and i['id'] != item_id and enabled.get(i['id']):
                    enabled[i['id']] = 0
                    other = i['id']
        enabled[item_id] = flag
        self.log.event(link, 'item-enabled', item=item_id, flag=flag, off=other)
        link.send_message(106, {0: item_id, 1: flag, 2: '', 3: other})

    def on_lobby_102(self, link, e, data):
        """BuyItem: the recipients to choose from for a gift, else the confirmation at once; the
        kind comes back as the code, or -1 with a text when the coins cannot pay even one."""
        item_id, kind = e.get(0, 0), e.get(1, 0)
        item = self.world.item_by_id.get(item_id)
        if item is None or not isinstance(kind, int):
            link.send_message(103, {0: item_id, 1: 0, 2: 'No such item', 3: []})
            return
        if self.balance(link) < self.purchase_cost(item, kind, 1):
            link.send_message(103, {0: item_id, 1: -1, 2: 'Not enough coins', 3: []})
            return
        recipients = self.gift_recipients(link) if kind & 0xFF == 1 else []
        link.send_message(103, {0: item_id, 1: kind, 2: '', 3: recipients})

    def gift_recipients(self, link):
        """The other players online, then the world's players the buyer follows."""
        own = self.own_id(link)
        seen, out = {own}, []
        for other in self.links.values():
            if other.kind == 'lobby' and other.account and not other.closed and other.account['id'] not in seen:
                seen.add(other.account['id'])
                out.append({0: other.account['id'], 1: other.account['name'], 2: ''})
        followed = self.follows.get(own, {})
        for p in self.world.players:
            if p['id'] in followed and p['id'] not in seen:
                seen.add(p['id'])
                out.append({0: p['id'], 1: p['name'], 2: p.get('text', '')})
        return out

    @staticmethod
    def purchase_cost(item, kind, recipients):
        """What a purchase of that kind costs: the price, the gift price per recipient, or the
        refill price (the price when the item has none)."""
        low = kind & 0xFF
        if low == 1:
            return item.get('gift', 0) * recipients
        if low == 2:
            return item.get('refill', 0) or item.get('price', 0)
        return item.get('price', 0)

    def pay(self, link, cost):
        """Debits the buyer: False (and nothing debited) when the coins do not reach."""
        if cost < 0 or self.balance(link) < cost:
            return False
        self.coins[self.own_id(link)] -= cost
        return True

    def give(self, owner, item):
        owned = self.owned.setdefault(owner, {})
        owned[item['id']] = owned.get(item['id'], 0) + item.get('count', 1)

    def on_lobby_104(self, link, e, data):
        """ConfirmBuyItem, short {item, kind} or long {item, kind, recipients}: [105] {coins left,
        the kind, ''}, or -1 and a text."""
        item_id, kind = e.get(0, 0), e.get(1, 0)
        item = self.world.item_by_id.get(item_id)
        if item is None or not isinstance(kind, int):
            link.send_message(105, {0: self.balance(link), 1: 0, 2: 'No such item'})
            return
        own = self.own_id(link)
        raw = e.get(2, [])
        recipients = [r for r in (raw if isinstance(raw, list) else [])[:50] if isinstance(r, int) and r != own]
        gift = kind & 0xFF == 1
        if gift and not recipients:
            link.send_message(105, {0: self.balance(link), 1: 0, 2: 'Choose who gets the gift'})
            return
        cost = self.purchase_cost(item, kind, len(recipients))
        if not self.pay(link, cost):
            link.send_message(105, {0: self.balance(link), 1: -1, 2: 'Not enough coins'})
            return
        for owner in recipients if gift else [own]:
            self.give(owner, item)
        self.log.event(link, 'bought', item=item_id, kind=kind, cost=cost, recipients=recipients if gift else [])
        link.send_message(105, {0: self.balance(link), 1: kind, 2: ''})

    def on_lobby_113(self, link, e, data):
        """GetPlayerGiftItems: the items that can be given to that player, each with its gift price."""
        player_id = e.get(0, 0)
        if not isinstance(player_id, int) or player_id == self.own_id(link) or player_id <= 0:
            link.send_message(114, {0: 0, 1: 'Gifts go to other players', 2: []})
            return
        items = [self.world.shop_item(i) for i in self.gift_offer()]
        link.send_message(114, {0: player_id, 1: '', 2: items})

    def gift_offer(self):
        """What [114] offers: the shop's items that can be given, then those that are only given;
        the control's "gifts" narrows it to its ids, in its order."""
        if self.gift_choice is not None:
            return [self.world.gift_by_id[i] for i in self.gift_choice]
        return [i for i in self.world.items + self.world.player_gifts if i.get('gift', 0) > 0]

    def gifts_command(self, args):
        """Control "gifts [ID ...]": [114] offers those items from now on; without ids, every gift."""
        if len(args) > 16:
            return 'error gifts takes up to 16 ids'
        ids = []
        for word in args:
            item = self.world.gift_by_id.get(int(word)) if word.isdigit() else None
            if item is None or item.get('gift', 0) <= 0:
                return 'error gifts ID... needs items that can be given, not %s' % word[:20]
            ids.append(item['id'])
        self.gift_choice = ids or None
        return 'ok %d' % len(self.gift_offer())

    def on_lobby_115(self, link, e, data):
        """ConfirmBuyPlayerItems {player, 0, item ids}: all paid at once or none; one [116]. Only
        the items [114] offers can be given."""
        player_id, raw = e.get(0, 0), e.get(2, [])
        offered = {i['id']: i for i in self.gift_offer()}
        ids = [i for i in (raw if isinstance(raw, list) else [])[:16] if isinstance(i, int) and i in offered]
        if not isinstance(player_id, int) or player_id <= 0 or player_id == self.own_id(link) or not ids:
            link.send_message(116, {0: self.balance(link), 1: 0, 2: 'Choose a gift'})
            return
        items = [offered[i] for i in ids]
        cost = sum(i.get('gift', 0) for i in items)
        if not self.pay(link, cost):
            link.send_message(116, {0: self.balance(link), 1: -1, 2: 'Not enough coins'})
            return
        for item in items:
            self.give(player_id, item)
        self.log.event(link, 'gifted', player=player_id, items=ids, cost=cost)
        link.send_message(116, {0: self.balance(link), 1: 1, 2: ''})

    def coins_command(self, args):
        """Control "coins ID N": the account of lobby link ID holds N coins from now on."""
        link = self.links.get(int(args[0])) if args and args[0].isdigit() else None
        if link is None or not link.account or len(args) < 2:
            return 'error coins ID N'
        try:
            self.coins[self.own_id(link)] = max(0, int(args[1]))
        except ValueError:
            return 'error coins ID N'
        return 'ok %d' % self.coins[self.own_id(link)]

    def on_lobby_101(self, link, e, data):
        self.log.event(link, 'value-pair', a=e.get(0), b=e.get(1))

    # ---- data files ----
    def on_lobby_94(self, link, e, data):
        link.send_message(87, {0: [{0: f['id'], 1: 1, 2: f['md5'], 3: len(f['data'])} for f in self.packs.files]})

    def on_lobby_88(self, link, e, data):
        file_id, offset, length = e.get(0, 0), e.get(1, 0), e.get(2, CHUNK_MAX)
        f = self.packs.file(file_id)
        if f is None or not isinstance(offset, int) or not 0 <= offset <= len(f['data']) or not isinstance(
                length, int) or length < 0:
            link.send_message(89, {0: file_id, 1: -1, 2: b'', 3: -1})
            return
        piece = f['data'][offset:offset + min(length, CHUNK_MAX)]
        remaining = len(f['data']) - offset - len(piece)
        fault = link.fault('gamedata-corrupt')
        if fault and piece:
            # One octet in the middle changed: the size is right, the digest is not.
            at = len(piece) // 2
            piece = piece[:at] + bytes([piece[at] ^ 0x5A]) + piece[at + 1:]
            link._spend(fault)
            self.log.event(link, 'fault', fault='gamedata-corrupt', file=file_id, offset=offset)
        if link.fault('gamedata-silence') and offset > 0:
            # The download stops half-way: this and every later chunk is never answered.
            self.log.event(link, 'fault', fault='gamedata-silence', file=file_id, offset=offset)
            return
        link.send_message(89, {0: file_id, 1: offset, 2: piece, 3: remaining})
