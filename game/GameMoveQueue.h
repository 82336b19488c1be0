// CGameMoveQueue: the messages received from the opponent, kept in arrival order until the board
// can play them out, and the two message layouts both devices speak: the seed {0, seed} (8 bytes)
// and the move {1, i, j, direction} (16 bytes), every field a little-endian 32-bit signed integer.
// Records are copied in at once (the network dispatch must not touch the board) and checked only
// when taken out, against the board they are meant for.
#pragma once

#include <stdint.h>

#include "KolvarPtrArray.h"

class CGameMoveQueue {
public:
    enum : int { SEED_LENGTH = 8, MOVE_LENGTH = 16 };
    enum : int32_t { TYPE_SEED = 0, TYPE_MOVE = 1 };

    // What a record asks for once checked.
    enum : int {
        RECORD_DROPPED = 0,        // too short, another type or a wrong length: nothing happens
        RECORD_MOVE = 1,           // a move whose gem and neighbour lie on the board
        RECORD_MOVE_REJECTED = 2,  // a move message with a cell or direction off the board
        RECORD_SEED = 3,
    };

    // One received message: its length and an owned copy of its bytes.
    struct CRecord {
        int length = 0;
        uint8_t* bytes = nullptr;
    };

    // A checked record's fields (only those of its kind are set).
    struct CDecoded {
        int i = 0, j = 0, direction = -1;
        uint32_t seed = 0;
    };

    CGameMoveQueue() = default;
    ~CGameMoveQueue() { Clear(); }
    CGameMoveQueue(const CGameMoveQueue&) = delete;
    CGameMoveQueue& operator=(const CGameMoveQueue&) = delete;

    // Appends a copy of the bytes (a negative length or missing bytes give an empty record, which
    // is dropped when taken). 1, or 0 when no memory could be had (nothing is queued then).
    int Append(const void* data, int length);
    // The oldest record, which the caller owns and frees with Free; null when empty.
    CRecord* TakeFirst();
    static void Free(CRecord* record);
    // Frees every queued record.
    void Clear();
    int Count() const { return m_records.count; }
    const CRecord* At(int index) const;

    // Checks a record against a board of size x size cells (directions as the board logic's:
    // 0 right, 1 down, 2 left, 3 up): its kind, with its fields in decoded.
    static int Decode(const uint8_t* bytes, int length, int size, CDecoded& decoded);

    // The two messages, ready to send.
    static void WriteSeed(uint8_t out[SEED_LENGTH], uint32_t seed);
    static void WriteMove(uint8_t out[MOVE_LENGTH], int i, int j, int direction);

    static int32_t ReadInt32(const uint8_t* in);
    static void PutInt32(uint8_t* out, int32_t value);

private:
    CKolvarPtrArray m_records;  // owned CRecord*, oldest first
};
