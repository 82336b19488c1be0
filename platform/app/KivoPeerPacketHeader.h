// CKivoPeerPacketHeader: the 12 bytes that begin every packet the clients of a match exchange
// through the game server, little-endian on the wire whatever the host's byte order:
//   offset 0  int32  sequence   the sender's running number; an acknowledgement repeats the acknowledged one
//   offset 4  int32  sender     platform player id of the sending client (an acknowledgement of
//                               subtype 3 carries the acknowledged packet's sender)
//   offset 8  uint8  type       0/1 plain, 2/3 move data, 4/5 turn control, 6 acknowledgement,
//                               7 acknowledgement request; types 1, 3 and 5 ask for an acknowledgement
//   offset 9  uint8  subtype    turn control: 0 turn start, 1 turn end, 2 time out
//   offset 10 int16  move count move packets of the sender's current turn
// The payload, of any length including none, follows at offset 12.
#pragma once

#include <stdint.h>

class CKivoPeerPacketHeader {
public:
    enum : int { SIZE = 12 };
    enum : int {
        TYPE_PLAIN = 0,
        TYPE_PLAIN_ACKED = 1,
        TYPE_MOVE = 2,
        TYPE_MOVE_ACKED = 3,
        TYPE_TURN = 4,
        TYPE_TURN_ACKED = 5,
        TYPE_ACK = 6,
        TYPE_ACK_REQUEST = 7
    };
    enum : int { TURN_START = 0, TURN_END = 1, TURN_TIME_OUT = 2 };
    // Subtype of the answer to an acknowledgement request.
    enum : int { ACK_OF_REQUEST = 3 };
    // The types whose bit is set here are acknowledged: 1, 3 and 5.
    enum : unsigned { ACKED_TYPES = 0x2A };

    int32_t sequence = 0;
    int32_t sender = 0;
    uint8_t type = 0;
    uint8_t subtype = 0;
    int16_t moveCount = 0;

    CKivoPeerPacketHeader() = default;
    CKivoPeerPacketHeader(int32_t seq, int32_t from, int packetType, int packetSubtype, int count)
        : sequence(seq),
          sender(from),
          type(static_cast<uint8_t>(packetType)),
          subtype(static_cast<uint8_t>(packetSubtype)),
          moveCount(static_cast<int16_t>(count))
    {
    }

    // Writes the 12 bytes to out.
    void Write(uint8_t out[SIZE]) const;
    // KE_OK with the fields read from the first 12 bytes; KE_BAD_FORMAT for fewer than 12 bytes
    // (or no data), the fields then unchanged.
    int Read(const void* data, int length);
    // 1 when packets of this type ask for an acknowledgement.
    static int IsAcknowledged(int packetType) { return packetType < 8 && ((ACKED_TYPES >> packetType) & 1u) ? 1 : 0; }
};
