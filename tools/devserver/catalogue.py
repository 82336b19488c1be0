"""The message catalogue: one row per message type and direction drives encode and decode.

A message's value is a dict from element number to value; a record or group is such a dict too.
Kinds: INT, LONG, STR, BYTES, INTS (list of INT), STRS (list of STR), DATE (date text, six ints),
DATETIME (six ints), FLAG (present or not; written as INT 1), LIST:<record>, GROUP:<record>.

Server to client, every message is written in the order and manner its client decoder reads:
elements in the listed order, scalars 0x80 | n, lists 0xA0 | n (the class-checked ones and all
others), the group of a player record 0xA7, tournament scores 0x81 with 0x02 entries, lobby player
records with [7] last. The messages the client reads with hand decoders carry their texts (records
included) in the two-octet form; all others in the UTF-8 form.
Client to server, both client codecs are read: field classes (lists 0x80 | n, UTF-8 texts) and
the hand codec (lists 0xA0 | n, two-octet texts); the server reads elements by number.
"""

import ber
from ber import ProtocolError, Reader

TO_CLIENT, TO_SERVER = 'to-client', 'to-server'
UTF8, TWO = 'utf8', 'two'


class Row:
    def __init__(self, direction, type_number, name, form, elements, list_class=0xA0, link='lobby'):
        self.direction = direction
        self.type = type_number
        self.name = name
        self.form = form
        self.link = link
        # (number, kind, identifier octet)
        self.elements = []
        for e in elements:
            number, kind = e[0], e[1]
            if len(e) > 2:
                ident = e[2]
            elif kind in ('INTS', 'STRS') or kind.startswith('LIST:'):
                ident = list_class | number
            elif kind == 'DATETIME' or kind.startswith('GROUP:'):
                ident = 0xA0 | number
            else:
                ident = 0x80 | number
            self.elements.append((number, kind, ident))
        self.kinds = {n: k for n, k, _ in self.elements}


def _e(layout):
    """'INT INT STR' -> [(0, 'INT'), (1, 'INT'), (2, 'STR')]."""
    return [(i, k) for i, k in enumerate(layout.split())]


RECORDS = {
    'PlayerListItem': _e('INT STR STR STR STR INT STR GROUP:PlayerGroup INT INT INT INT INT'),
    'PlayerGroup': _e('INT INT INT'),
    'GroupListItem': _e('STR INT'),
    'LanguageInfo': _e('STR STR STR INT'),
    'AchievementInfo': _e('INT INT STR STR STR STR'),
    'BuyItemPlayerInfo': _e('INT STR STR'),
    'ShopItemData': _e('INT STR STR STR INT INT INT INT INT INT INT INT INT STR INT'),
    'ShopGroupData': _e('INT STR INT INT INT INT'),
    'ItemData': _e('INT INT BYTES INT'),
    'UserTournamentScores': [(0, 'INT'), (1, 'INTS', 0x81)],
    'LobbyPlayerRecord': _e('INT STR STR DATE INT STR DATETIME FLAG'),
    'RecentResultRecord': _e('INT INT INT INT STR DATE'),
}
RECORD_ROWS = {name: Row(None, None, name, None, layout) for name, layout in RECORDS.items()}


def _rows():
    c = TO_CLIENT
    rows = [
        Row(c, 2, 'ConnectACK', UTF8, _e('STR INT STR INT')),
        Row(c, 6, 'LoginAnswer', TWO, _e('INT STR STR STR INT STR')),
        Row(c, 8, 'LobbyPlayers', TWO, _e('LIST:LobbyPlayerRecord INT INT INT')),
        Row(c, 11, 'AchievementList', UTF8, _e('INT INT INT LIST:AchievementInfo INT')),
        Row(c, 12, 'GameStart', TWO, _e('LONG LIST:LobbyPlayerRecord INT INT STR INT'), link='both'),
        Row(c, 13, 'GameData', TWO, _e('BYTES'), link='game'),
        Row(c, 16, 'TournamentScores', UTF8, _e('STRS LIST:UserTournamentScores INT')),
        Row(c, 17, 'KeyValue', UTF8, _e('STR STR')),
        Row(c, 20, 'PlayerList', UTF8, _e('INT INT INT LIST:PlayerListItem LIST:GroupListItem')),
        Row(c, 21, 'Follow', TWO, _e('INT INT INT INT STR STR')),
        Row(c, 22, 'FollowStatus', TWO, _e('INT INT INT INT STR STR')),
        Row(c, 29, 'AvailableLanguagesList', UTF8, _e('LIST:LanguageInfo')),
        Row(c, 31, 'LanguagePack', UTF8, _e('STR STR STR INT BYTES')),
        Row(c, 33, 'ThemePack', UTF8, _e('STR STR BYTES')),
        Row(c, 39, 'ChallengeReceived', UTF8, _e('LONG INT STR STR INT INT')),
        Row(c, 40, 'ChallengeAnswer', TWO, _e('INT INT INT INT STR STR STR')),
        Row(c, 44, 'KeepAlive', TWO, _e('INT'), link='both'),
        Row(c, 45, 'Notification', UTF8, _e('INT STR INT')),
        Row(c, 52, 'ImageAndLink', UTF8, _e('STR BYTES STR STR STR')),
        Row(c, 58, 'LoginNonce', TWO, _e('STR STR')),
        Row(c, 64, 'ChatMessage', UTF8, _e('INT STR INT'), link='both'),
        Row(c, 71, 'SessionFlags', UTF8, _e('INT')),
        Row(c, 72, 'PlayerLeft', TWO, _e('LONG INT'), link='game'),
        Row(c, 75, 'RecentResults', TWO, _e('LIST:RecentResultRecord')),
        Row(c, 80, 'AdvertisementInfo', UTF8, _e('STR STR BYTES INT INT INTS STR INT STR STR')),
        Row(c, 85, 'PlayerImage', TWO, _e('INT INT BYTES')),
        Row(c, 87, 'GameDataFileList', UTF8, _e('LIST:ItemData')),
        Row(c, 89, 'GameDataChunk', UTF8, _e('INT INT BYTES INT')),
        Row(c, 91, 'CoinBalance', UTF8, _e('INT')),
        Row(c, 93, 'ItemList', UTF8, _e('INT LIST:ShopGroupData')),
        Row(c, 97, 'ShopItems', UTF8, _e('INT INT LIST:ShopItemData')),
        Row(c, 100, 'ShopItemImage', UTF8, _e('INT INT BYTES')),
        Row(c, 103, 'BuyItemResponse', UTF8, _e('INT INT STR LIST:BuyItemPlayerInfo')),
        Row(c, 105, 'ConfirmBuyItemResponse', UTF8, _e('INT INT STR')),
        Row(c, 106, 'UpdateItemStateResponse', UTF8, _e('INT INT STR INT')),
        Row(c, 108, 'ConfirmUserNameACK', UTF8, _e('INT STR')),
        Row(c, 110, 'ConfirmEmailACK', UTF8, _e('INT STR')),
        Row(c, 114, 'PlayerGiftItems', UTF8, _e('INT STR LIST:ShopItemData')),
        Row(c, 116, 'ConfirmBuyPlayerItemsResponse', UTF8, _e('INT INT STR')),
    ]
    s = TO_SERVER

    def written_by(form, list_class):
        def make(t, name, layout, link='lobby', numbers=None):
            elements = _e(layout) if numbers is None else list(zip(numbers, layout.split()))
            return Row(s, t, name, form, elements, list_class=list_class, link=link)
        return make

    # The client's two codecs: the hand codec and the field classes.
    hand, cls = written_by(TWO, 0xA0), written_by(UTF8, 0x80)

    rows += [
        hand(0, 'Connect', 'INT INT INT STR STR INT INT STR STR INT STR STR STR INT STR INT INT'),
        hand(3, 'Message3', 'STR STR STR STR STR INT'),
        hand(5, 'Login', 'STR STR INT STR'),
        hand(7, 'EnterRoom', 'INT INT INT'),
        hand(9, 'LeaveRoom', 'INT'),
        cls(10, 'GetAchievementList', 'INT INT INT INT'),
        hand(13, 'GameData', 'BYTES', link='game'),
        cls(14, 'GetTournamentScores', 'INTS INT INT'),
        hand(15, 'GameResult', 'LONG INT INT INTS INTS INT', link='game'),
        cls(18, 'GetGamePlayers', 'LONG'),
        hand(19, 'QueryPlayers', 'INT INT INT STR INT INT'),
        hand(21, 'Follow', 'INT INT INT INT STR'),
        hand(22, 'FollowStatus', 'INT INT INT INT STR'),
        cls(25, 'GetKeyValue', 'STR'),
        cls(28, 'GetAvailableLanguages', ''),
        cls(30, 'GetLanguagePack', 'STR STR'),
        cls(32, 'GetThemePack', 'STR'),
        hand(36, 'Message36', 'INT STR STR STR STR INT'),
        cls(37, 'ChangeLanguage', 'STR'),
        hand(38, 'Challenge', 'INT INTS STR'),
        hand(40, 'ChallengeAnswer', 'INT INT INT INT STR STR'),
        hand(44, 'KeepAlive', 'INT', link='both'),
        cls(46, 'GameReady', 'INT LONG INT INT INT INT STR', link='game'),
        cls(51, 'String2Message', 'STR STR'),
        hand(57, 'LoginNonceRequest', 'STR'),
        hand(59, 'Logout', ''),
        cls(64, 'ChatMessage', 'INT STR INT', link='game'),
        cls(70, 'LeaveGame', 'LONG INT INT', link='game', numbers=[0, 1, 4]),
        hand(74, 'GetRecentResults', 'INT INT INT'),
        cls(76, 'BlockUser', 'INT INT'),
        hand(82, 'Message82', 'STR STR'),
        hand(84, 'GetPlayerImage', 'INT INT'),
        cls(88, 'GetGameDataChunk', 'INT INT INT'),
        cls(90, 'GetCoinBalance', ''),
        cls(92, 'GetItemList', 'INT'),
        cls(94, 'ItemsLoaded', ''),
        cls(96, 'GetShopItems', 'INT INT INT'),
        cls(98, 'SetItemEnabled', 'INT INT'),
        cls(99, 'GetShopItemImage', 'INTS INT'),
        cls(101, 'ValuePair', 'INT INT'),
        cls(102, 'BuyItem', 'INT INT'),
        cls(104, 'ConfirmBuyItem', 'INT INT INTS'),
        cls(107, 'ConfirmUserName', 'STR'),
        cls(109, 'ConfirmEmail', 'STR STR STR INT STR STR'),
        cls(111, 'ExternalLogin', 'INT STR STR STR STR'),
        cls(112, 'AdvertisementClosed', ''),
        cls(113, 'GetPlayerGiftItems', 'INT'),
        cls(115, 'ConfirmBuyPlayerItems', 'INT INT INTS'),
    ]
    return {(r.direction, r.type): r for r in rows}


ROWS = _rows()

# Elements whose values are secrets: never logged, shown only as their size.
SECRETS = {
    (TO_SERVER, 5): {1},      # password digest
    (TO_SERVER, 109): {2},    # password digest of a new account
    (TO_SERVER, 111): {2},    # external token
    (TO_CLIENT, 6): {1},      # session token (the server's text when refused; redacted alike)
    (TO_CLIENT, 58): {0},     # salt
    (TO_CLIENT, 108): {1},    # salt of a new account (the server's text when refused)
}


def secret_elements(direction, message):
    """The element numbers of that decoded message to redact. A guest's login carries its guest
    counter, not a password: it is shown."""
    secret = SECRETS.get((direction, message.type), set())
    if (direction, message.type) == (TO_SERVER, 5) and message.elements.get(0) == 'guest':
        return set()
    return secret


def row(direction, type_number):
    return ROWS.get((direction, type_number))


# ---- encode --------------------------------------------------------------------------------

def encode(direction, type_number, values, order=None):
    """The message of that type and direction with the given element values.

    Elements are written in the row's order (only those present in values); order='reverse'
    writes them the other way round, which the positional client decoders cannot read.
    """
    r = row(direction, type_number)
    if r is None:
        raise ProtocolError('no %s message of type %r' % (direction, type_number))
    body = _encode_elements(r.elements, values, r.form, order)
    return ber.tlv(ber.message_identifier(type_number), body)


def _encode_elements(elements, values, form, order=None):
    if not isinstance(values, dict):
        raise ProtocolError('elements must be a dict by number: %r' % (values,))
    known = {n for n, _, _ in elements}
    for n in values:
        if n not in known:
            raise ProtocolError('no element [%r]' % (n,))
    parts = []
    for number, kind, ident in elements:
        if number not in values:
            continue
        if kind == 'FLAG' and not values[number]:
            continue
        parts.append(bytes([ident]) + _encode_value(kind, values[number], form))
    if order == 'reverse':
        parts.reverse()
    return b''.join(parts)


def _encode_value(kind, v, form):
    if kind == 'INT':
        return ber.int_content(v)
    if kind == 'LONG':
        return ber.long_content(v)
    if kind == 'STR':
        return ber.str_content(v, form)
    if kind == 'BYTES':
        return ber.bytes_content(v)
    if kind == 'DATE':
        return ber.str_content(ber.date_text(v), form)
    if kind == 'FLAG':
        return ber.int_content(1)
    if kind == 'DATETIME':
        six = ber.check_six(v)
        body = b''.join(bytes([0x80 | i]) + ber.int_content(x) for i, x in enumerate(six))
        return ber.length_octets(len(body)) + body
    if kind == 'INTS':
        body = ber.int_list_content(_list(v))
        return ber.length_octets(len(body)) + body
    if kind == 'STRS':
        body = ber.str_list_content(_list(v))
        return ber.length_octets(len(body)) + body
    if kind.startswith('LIST:'):
        rec = RECORD_ROWS[kind[5:]]
        body = b''.join(ber.tlv(b'\x30', _encode_elements(rec.elements, x, form)) for x in _list(v))
        return ber.length_octets(len(body)) + body
    if kind.startswith('GROUP:'):
        rec = RECORD_ROWS[kind[6:]]
        body = _encode_elements(rec.elements, v, form)
        return ber.length_octets(len(body)) + body
    raise ProtocolError('unknown kind %s' % kind)


def _list(v):
    if not isinstance(v, (list, tuple)):
        raise ProtocolError('a list is needed: %r' % (v,))
    return v


# ---- decode --------------------------------------------------------------------------------

class Message:
    def __init__(self, type_number, elements, spans, size):
        self.type = type_number
        self.elements = elements
        self.spans = spans  # element number -> (start, end) of its value octets in the message
        self.size = size


def decode(direction, data):
    """One whole message (exactly data) of the direction, elements read by number.

    Unknown types, unknown element numbers, wrong entry identifiers, bad lengths and trailing
    octets raise ProtocolError.
    """
    r = Reader(data)
    t = ber.read_identifier(r)
    body = r.sub()
    if r.left():
        raise ProtocolError('%d octets after the message' % r.left())
    rw = row(direction, t)
    if rw is None:
        raise ProtocolError('no %s message of type %d' % (direction, t))
    spans = {}
    elements = _decode_elements(rw.kinds, body, rw.form, spans)
    return Message(t, elements, spans, len(data))


def _decode_elements(kinds, r, form, spans=None, depth=0):
    if depth > 4:
        raise ProtocolError('nested too deep')
    out = {}
    while r.left():
        ident = r.octet()
        if ident & 0xC0 != 0x80 or ident & 0x1F == 0x1F:
            raise ProtocolError('element identifier 0x%02x' % ident)
        number = ident & 0x1F
        kind = kinds.get(number)
        if kind is None:
            raise ProtocolError('no element [%d] here' % number)
        if number in out:
            raise ProtocolError('element [%d] twice' % number)
        start = r.pos
        out[number] = _decode_value(kind, r, form, depth)
        if spans is not None:
            spans[number] = (start, r.pos)
    return out


def _decode_value(kind, r, form, depth):
    if kind == 'INT':
        return r.int_value(4, signed=True)
    if kind == 'LONG':
        return r.int_value(8, signed=False)
    if kind == 'STR':
        return r.text(form)
    if kind == 'BYTES':
        body = r.sub()
        return body.take(body.left())
    if kind == 'DATE':
        return ber.parse_date_text(r.text(form))
    if kind == 'FLAG':
        r.sub()
        return True
    if kind == 'DATETIME':
        got = _decode_elements({i: 'INT' for i in range(6)}, r.sub(), form, None, depth + 1)
        if len(got) != 6:
            raise ProtocolError('date-time without all six values')
        return tuple(got[i] for i in range(6))
    if kind in ('INTS', 'STRS'):
        return r.sub().list_entries(texts=kind == 'STRS')
    if kind.startswith('LIST:'):
        rec = RECORD_ROWS[kind[5:]]
        body = r.sub()
        entries = []
        while body.left():
            if body.octet() != 0x30:
                raise ProtocolError('record without 0x30')
            entries.append(_decode_elements(rec.kinds, body.sub(), form, None, depth + 1))
        return entries
    if kind.startswith('GROUP:'):
        rec = RECORD_ROWS[kind[6:]]
        return _decode_elements(rec.kinds, r.sub(), form, None, depth + 1)
    raise ProtocolError('unknown kind %s' % kind)
