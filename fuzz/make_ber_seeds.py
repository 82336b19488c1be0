#!/usr/bin/python3
"""Writes a seed of the ber fuzz target for every message the client receives, encoded by the
protocol tests' own pyasn1 reference (tests/net/ber_reference.py), and a few framing seeds for
the berstream target: two or three whole messages back to back.

  make_ber_seeds.py FUZZ_DIR

A seed is named seed_ and the hex of its first eight octets; one that is already there is kept.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "net"))
import ber_reference  # noqa: E402

SHOP_ITEM = ("R([I(0,44),S(1,'Hammer'),S(2,'short'),S(3,'full'),I(4,100),I(5,120),I(6,50),I(7,2),"
             "I(8,0),I(9,3),I(10,0),I(11,1),I(12,9),S(13,'Hammer!'),I(14,0)])")
LOBBY_PLAYER = ("R([I(0,1000),S2(1,'Ann'),S2(2,'x'),S2(3,'24.12.2010 18:05:00'),I(4,3),S2(5,'y'),"
                "G(6,[I(0,2011),I(1,1),I(2,2),I(3,3),I(4,4),I(5,5)]),I(7,1)])")
PLAYER_ITEM = ("R([I(0,1001),S(1,'Ann'),S(2,''),S(3,''),S(4,'Oslo'),I(5,17),S(6,'hi'),"
               "G(7,[I(0,0),I(1,3),I(2,1500)]),I(8,10),I(9,4),I(10,2),I(11,5),I(12,6)])")

# One expression per received message type, named by its type.
RECEIVED = [
    "M(2,[S(0,'hello'),I(1,-3),S(2,'lobby.example:5000'),I(3,7)])",                 # ConnectACK
    "M(6,[I(0,1001),S2(1,'token'),S2(2,'a'),S2(3,'ren\u00e9'),I(4,5),S2(5,'b')])",  # LoginAnswer
    "M(8,[RL(0,[" + LOBBY_PLAYER + "," + LOBBY_PLAYER + "]),I(1,1),I(2,28),I(3,2)])",  # LobbyPlayers
    "M(11,[I(0,1),I(1,2),I(2,3),RL(3,[R([I(0,1),I(1,2),S(2,'First win'),S(3,'a'),S(4,'b'),"
    "S(5,'c')])]),I(4,9)])",                                                           # AchievementList
    "M(12,[L(0,912345678901),RL(1,[R([I(0,1001),S2(1,'Ann')]),R([S2(1,'Bob'),I(0,7)])]),I(2,5),"
    "I(3,0),S2(4,'127.0.0.1:5001'),I(5,1)])",                                          # GameStart
    "M(13,[B(0,[7]*40)])",                                                             # GameData
    "M(16,[SL(0,['Weekly','Cup']),RL(1,[R([I(0,1001),FL(1,[10,20])]),R([I(0,7),FL(1,[])])]),"
    "I(2,4)])",                                                                        # TournamentScores
    "M(17,[S(0,'moregames'),S(1,'http://example.org/\u00e9')])",                       # KeyValue
    "M(20,[I(0,100),I(1,0),I(2,1),RL(3,[" + PLAYER_ITEM + "]),RL(4,[R([S(0,'G'),I(1,2)])])])",  # PlayerList
    "M(21,[I(0,1001),I(1,7),I(2,1),I(3,0),S2(4,'')])",                                 # Follow
    "M(22,[I(0,7),I(1,1001),I(2,1),I(3,1),S2(4,'a'),S2(5,'b')])",                      # FollowStatus
    "M(29,[RL(0,[R([S(0,'fr'),S(1,'game'),S(2,'d'),I(3,1)]),R([S(0,'de'),S(1,'game'),S(2,'d'),"
    "I(3,1)])])])",                                                                    # AvailableLanguagesList
    "M(31,[S(0,'fr'),S(1,'game'),S(2,'x'),I(3,2),B(4,[1,2,3,4])])",                    # LanguagePack
    "M(33,[S(0,'dark'),S(1,''),B(2,[9,8])])",                                          # ThemePack
    "M(39,[L(0,77),I(1,1001),S(2,'Ann'),S(3,'t'),I(4,3),I(5,1500)])",                  # ChallengeReceived
    "M(40,[I(0,0),I(1,28),I(2,7),I(3,1001),S2(4,'Bob'),S2(5,'dropped'),S2(6,'z')])",   # ChallengeAnswer
    "M(44,[I(0,5)])",                                                                  # KeepAlive
    "M(45,[I(0,1),S(1,'toast'),I(2,2)])",                                              # Notification
    "M(52,[S(0,'moregames'),B(1,[137,80]),S(2,'http://x'),S(3,'More'),S(4,'t')])",     # ImageAndLink
    "M(58,[S2(0,'n0nce'),S2(1,'\u00e9')])",                                            # LoginNonce
    "M(64,[I(0,2),S(1,'hi \u20ac'),I(2,7)])",                                          # ChatMessage
    "M(70,[L(0,912345678901),I(1,1001),I(4,2)])",                                      # the LONG message
    "M(71,[I(0,1)])",                                                                  # SessionFlags
    "M(72,[L(0,5),I(1,1001)])",                                                        # PlayerLeft
    "M(75,[RL(0,[R([I(0,1),I(1,-1),I(2,15),I(3,0),S2(4,'Bob'),S2(5,'01.02.2011 03:04:05')]),"
    "R([S2(4,'Ann'),I(1,1)])])])",                                                     # RecentResults
    "M(80,[S(0,'ad'),S(1,'http://c'),B(2,[1]),I(3,5000),I(4,1000),FL(5,[100,200]),S(6,'http://ok'),"
    "I(7,8),S(8,'T'),S(9,'http://t')])",                                               # AdvertisementInfo
    "M(85,[I(0,1001),I(1,0),B(2,[1,2,3])])",                                           # PlayerImage
    "M(87,[RL(0,[R([I(0,3),I(1,2),B(2,[171]*16),I(3,5000)]),R([I(0,4),I(1,1),B(2,[1]*20),"
    "I(3,6000)])])])",                                                                 # GameDataFileList
    "M(89,[I(0,3),I(1,16384),B(2,[5,6,7]),I(3,0)])",                                   # GameDataChunk
    "M(91,[I(0,12345)])",                                                              # CoinBalance
    "M(93,[I(0,0),RL(1,[R([I(0,1),S(1,'Boosts'),I(2,0),I(3,0),I(4,0),I(5,3)]),"
    "R([I(0,2),S(1,'Gems'),I(2,1),I(3,0),I(4,2),I(5,1)])])])",                          # ItemList
    "M(97,[I(0,0),I(1,20),RL(2,[" + SHOP_ITEM + "])])",                                # ShopItems
    "M(100,[I(0,44),I(1,1),B(2,[1,2])])",                                              # ShopItemImage
    "M(103,[I(0,44),I(1,1),S(2,''),RL(3,[R([I(0,7),S(1,'Bob'),S(2,'x')])])])",        # BuyItemResponse
    "M(105,[I(0,1),I(1,-2),S(2,'no coins')])",                                         # ConfirmBuyItemResponse
    "M(106,[I(0,44),I(1,1),S(2,''),I(3,43)])",                                         # UpdateItemStateResponse
    "M(108,[I(0,1),S(1,'ok')])",                                                       # ConfirmUserNameACK
    "M(110,[I(0,-2),S(1,'bad')])",                                                     # ConfirmEmailACK
    "M(114,[I(0,7),S(1,''),RL(2,[" + SHOP_ITEM + "])])",                               # PlayerGiftItems
    "M(116,[I(0,1),I(1,0),S(2,'')])",                                                  # ConfirmBuyPlayerItemsResponse
]

# Streams for the framing target: its first octet picks the cut points, the rest is the stream of
# the messages of these types.
STREAMS = [
    [0, 2, 6],
    [1, 8, 12, 44],
    [7, 75, 93, 13],
]


def encode(expression):
    return ber_reference._encode(eval(expression, vars(ber_reference)))


def write(folder, data):
    path = os.path.join(folder, "seed_" + data[:8].hex())
    if not os.path.exists(path):
        with open(path, "wb") as out:
            out.write(data)


def main():
    fuzz = sys.argv[1]
    encoded = {}
    for expression in RECEIVED:
        data = encode(expression)
        encoded[int(expression[2:expression.index(",")])] = data
        write(os.path.join(fuzz, "corpus", "ber"), data)
    streams = os.path.join(fuzz, "corpus", "berstream")
    os.makedirs(streams, exist_ok=True)
    for cut, *picks in STREAMS:
        write(streams, bytes([cut]) + b"".join(encoded[p] for p in picks))


if __name__ == "__main__":
    main()
