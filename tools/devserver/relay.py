"""The game relay of the development server: matches from quick play or an accepted challenge,
GameReady and GameStart on the game links, GameData and chat forwarded only between the players of
a match, PlayerLeft, the readiness time-out, the results check and the rematch with the seats
swapped. The bot (bot.py) takes a seat as a player without links.

Mixed into the server class; each on_game_T answers message type T of a game link."""

import asyncio
import secrets
import time

import bot as bot_player


class Match:
    def __init__(self, sid, players, first_seat):
        self.sid = sid
        self.players = players      # dicts: id, name, lobby, game, ready, bot
        self.first_seat = first_seat
        self.results = {}
        self.checked = set()  # rounds whose results were checked
        self.stays = set()
        self.started = False
        self.over = False
        self.bot = None
        self.bot_result = None
        self.timer = None
        self.rounds = 1

    def player(self, player_id):
        return next((p for p in self.players if p['id'] == player_id), None)


class RelayMixin:
    def init_relay(self):
        self.matches = {}
        self.recent = []
        self.bot_wait_task = None

    def spawn(self, coroutine):
        task = asyncio.ensure_future(coroutine)
        self.tasks.add(task)
        task.add_done_callback(self.tasks.discard)
        return task

    # ---- starting ----
    def quick_play(self):
        waiting = [l for l in self.room if not l.closed and not self.in_match(l)]
        if len(waiting) >= 2:
            pair = waiting[:2]
            for l in pair:
                self.room.remove(l)
            self.send_room()
            self.start_match(pair)
        elif len(waiting) == 1 and self.options.bot and self.bot_wait_task is None:
            self.bot_wait_task = self.spawn(self.wait_for_bot(waiting[0]))

    async def wait_for_bot(self, link):
        try:
            await asyncio.sleep(self.options.bot_wait)
        finally:
            self.bot_wait_task = None
        if link in self.room and not link.closed and not self.in_match(link):
            self.room.remove(link)
            self.send_room()
            self.start_match([link, None])
        self.quick_play()

    def in_match(self, lobby_link):
        return any(p['lobby'] is lobby_link for m in self.matches.values() if not m.over for p in m.players)

    def start_match(self, links):
        """links: lobby links in seat order, None for the bot."""
        players = []
        for l in links:
            if l is None:
                b = self.world.bot
                players.append({'id': b['id'], 'name': b['name'], 'lobby': None, 'game': None, 'bot': True,
                                'ready': False})
            else:
                players.append({'id': self.own_id(l), 'name': self.own_name(l), 'lobby': l, 'game': None,
                                'bot': False, 'ready': False})
        if any(p['bot'] for p in players):
            if (self.options.seat0 == 'bot') != players[0]['bot']:
                players.reverse()
            first_seat = next(i for i, p in enumerate(players) if p['bot'] == (self.options.first == 'bot'))
        else:
            first_seat = 0
        sid = secrets.randbits(62) + 1
        match = Match(sid, players, first_seat)
        self.matches[sid] = match
        self.log.write(event='match', sid=sid, players=[p['id'] for p in players], first=first_seat)
        for seat, p in enumerate(players):
            if p['lobby'] is not None:
                p['lobby'].send_message(12, self.game_start(match, seat))
        for seat, p in enumerate(players):
            if p['bot'] and self.options.bot_mode != 'never-ready':
                p['ready'] = True
        match.timer = self.spawn(self.ready_timeout(match))
        return match

    def game_start(self, match, seat):
        records = [self.lobby_record(p['id'], p['name']) for p in match.players]
        return {0: match.sid, 1: records, 2: 1 if seat == match.first_seat else 0, 3: 0,
                4: '127.0.0.1:%d' % self.game_port, 5: 0}

    async def ready_timeout(self, match):
        await asyncio.sleep(self.options.ready_timeout)
        if match.started or match.over:
            return
        late = [p for p in match.players if not p['ready']]
        self.log.write(event='ready-timeout', sid=match.sid, players=[p['id'] for p in late])
        for p in late:
            self.player_left(match, p)
        self.end_match(match)

    # ---- game links ----
    def on_game_46(self, link, e, data):
        match = self.matches.get(e.get(1))
        p = match.player(e.get(4)) if match else None
        if match is None or p is None or p['bot'] or p['game'] is not None or match.over:
            self.log.event(link, 'ready-refused', sid=e.get(1), player=e.get(4))
            return
        p['game'], p['ready'] = link, True
        link.match, link.player = match, p
        if all(q['ready'] for q in match.players):
            self.begin(match)

    def begin(self, match):
        match.started = True
        for seat, p in enumerate(match.players):
            if p['game'] is not None:
                p['game'].send_message(12, self.game_start(match, seat))
        b = next((seat for seat, p in enumerate(match.players) if p['bot']), None)
        if b is not None:
            self.start_bot(match, b)
            # Like every client at the start: present in the match chat.
            self.bot_chat(match, 0, '')

    def start_bot(self, match, seat):
        p = match.players[seat]
        o = self.options
        match.bot = bot_player.Bot(p['id'], seat, seat == match.first_seat, o.bot_mode,
                                   o.bot_seed + match.rounds, o.bot_think, o.bot_turn_time, o.bot_leave_after,
                                   send=lambda data: self.from_bot(match, data),
                                   log=lambda event, **kw: self.log.write(event='bot-' + event, sid=match.sid, **kw),
                                   finish=lambda winner, why: self.bot_finished(match, winner, why),
                                   hostile=o.bot_hostile)
        match.bot.start()

    def from_bot(self, match, data):
        for p in match.players:
            if p['game'] is not None and not p['bot']:
                p['game'].send_message(13, {0: data})

    def bot_finished(self, match, winner_seat, why):
        if why == 'left':
            self.player_left(match, next(p for p in match.players if p['bot']))
            return
        match.bot_result = winner_seat
        self.check_results(match)

    def bot_chat(self, match, kind, text):
        """A ChatMessage [64] of the bot to the other players of its match."""
        bot = next((p for p in match.players if p['bot']), None)
        if bot is None or match.over:
            return False
        for p in match.players:
            if p['game'] is not None and not p['bot']:
                p['game'].send_message(64, {0: kind, 1: text, 2: bot['id']})
        self.log.write(event='bot-chat', sid=match.sid, kind=kind, text=text)
        return True

    def bot_say(self, text):
        """A chat line of the bot in each running match it plays: how many got it."""
        return sum(1 for m in list(self.matches.values()) if m.started and self.bot_chat(m, 2, text))

    def member(self, link):
        match = link.match
        if match is None or match.over or link.player['game'] is not link:
            return None
        return match

    def on_game_13(self, link, e, data):
        match = self.member(link)
        if match is None:
            self.log.event(link, 'gamedata-dropped', size=len(data))
            return
        for p in match.players:
            if p is link.player:
                continue
            if p['game'] is not None:
                p['game'].send(data)
            elif p['bot'] and match.bot is not None:
                match.bot.receive(e.get(0, b''))

    def on_game_64(self, link, e, data):
        match = self.member(link)
        if match is None:
            self.log.event(link, 'chat-dropped')
            return
        for p in match.players:
            if p is not link.player and p['game'] is not None:
                p['game'].send(data)
        if e.get(0) == 4:
            self.wants_rematch(match, link.player)

    def on_game_70(self, link, e, data):
        match = self.member(link)
        if match is None or e.get(0) != match.sid:
            return
        if e.get(1):
            self.wants_rematch(match, link.player)
        else:
            self.player_left(match, link.player)

    def on_game_15(self, link, e, data):
        match = link.match
        if match is None or e.get(0) != match.sid or link.player['game'] is not link:
            return
        match.results[link.player['id']] = (list(e.get(3, [])), list(e.get(4, [])))
        self.check_results(match)

    def game_closed(self, link):
        match = link.match
        if match is not None and link.player['game'] is link:
            link.player['game'] = None
            if not link.player.get('left'):
                self.player_left(match, link.player)

    def player_left(self, match, p):
        if p.get('left'):
            return
        p['left'] = True
        self.log.write(event='player-left', sid=match.sid, player=p['id'])
        for q in match.players:
            if q is not p and q['game'] is not None:
                q['game'].send_message(72, {0: match.sid, 1: p['id']})
        if match.bot is not None and not p['bot']:
            match.bot.stop()
        self.end_match(match)

    def end_match(self, match):
        match.over = True
        if match.bot is not None:
            match.bot.stop()

    # ---- results ----
    def expected_outcomes(self, match):
        if match.bot_result is None:
            return None
        return [1 if seat == match.bot_result else 2 for seat in range(len(match.players))]

    def check_results(self, match):
        clients = [p for p in match.players if not p['bot']]
        if any(p['id'] not in match.results for p in clients) or match.rounds in match.checked:
            return
        if any(p['bot'] for p in match.players) and match.bot_result is None and (
                match.bot is None or not match.bot.over):
            return
        views = []
        for p in clients:
            ids, outcomes = match.results[p['id']]
            views.append(dict(zip(ids, outcomes)))
        agreed = all(v == views[0] for v in views)
        expected = self.expected_outcomes(match)
        if expected is not None:
            agreed = agreed and views[0] == {p['id']: o for p, o in zip(match.players, expected)}
        match.checked.add(match.rounds)
        self.log.write(event='result', sid=match.sid, agreed=agreed, outcomes={str(k): v for k, v in views[0].items()},
                       expected=expected)
        if agreed:
            names = {p['id']: p['name'] for p in match.players}
            for p in clients:
                others = [q for q in match.players if q is not p]
                self.recent.append({'ids': [p['id']], 'outcome': {p['id']: 1 if views[0].get(p['id']) == 1 else -1},
                                    'points': 10 if views[0].get(p['id']) == 1 else 0,
                                    'names': {p['id']: names[others[0]['id']] if others else ''},
                                    'date': tuple(time.gmtime()[:6])})

    # ---- rematch ----
    def wants_rematch(self, match, p):
        match.stays.add(p['id'])
        wanted = {q['id'] for q in match.players if not q['bot'] and not q.get('left')}
        if not wanted <= match.stays or any(q.get('left') for q in match.players):
            return
        match.stays = set()
        match.results = {}
        match.players.reverse()
        match.first_seat = len(match.players) - 1 - match.first_seat
        match.rounds += 1
        match.bot_result = None
        if match.bot is not None:
            match.bot.stop()
            match.bot = None
        self.log.write(event='rematch', sid=match.sid, players=[q['id'] for q in match.players])
        self.begin(match)
