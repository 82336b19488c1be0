/*
 * Copies received bytes into heap records and later turns them into checked moves or seeds. Append
 * stores a message without judging it, TakeFirst hands out the oldest record, and Decode says what
 * its bytes ask of a board of the given size. WriteSeed and WriteMove produce the layouts that
 * Decode reads, so the two sides must change together.
 */
#include "GameMoveQueue.h"

#include <cstring>
#include <new>

#include "Quarnel.h"

// Joining the bytes by shifts makes the result independent of the processor's byte order and of
// the alignment of in. Widening first keeps a high byte out of an int's sign bit: FE FF FF FF
// gives -2.
int32_t CGameMoveQueue::ReadInt32(const uint8_t* in)
{
    const uint32_t value = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
    return static_cast<int32_t>(value);
}

void CGameMoveQueue::PutInt32(uint8_t* out, int32_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    out[0] = static_cast<uint8_t>(bits);
    out[1] = static_cast<uint8_t>(bits >> 8);
    out[2] = static_cast<uint8_t>(bits >> 16);
    out[3] = static_cast<uint8_t>(bits >> 24);
}

int CGameMoveQueue::Append(const void* data, int length)
{
    CRecord* record = new (std::nothrow) CRecord;
    if (!record)
        return 0;
    if (length > 0 && data) {
        record->bytes = new (std::nothrow) uint8_t[static_cast<size_t>(length)];
        if (!record->bytes) {
            delete record;
            return 0;
        }
        std::memcpy(record->bytes, data, static_cast<size_t>(length));
        record->length = length;
    }
    const int before = m_records.count;
    // An unchanged count means the array did not take the record, so it is still ours to free.
    if (m_records.Append(record) == before) {
        Free(record);
        return 0;
    }
    return 1;
}

CGameMoveQueue::CRecord* CGameMoveQueue::TakeFirst()
{
    if (m_records.count == 0)
        return nullptr;
    CRecord* record = static_cast<CRecord*>(m_records.data[0]);
    m_records.RemoveAt(0);
    return record;
}

void CGameMoveQueue::Free(CRecord* record)
{
    if (!record)
        return;
    delete[] record->bytes;
    delete record;
}

void CGameMoveQueue::Clear()
{
    for (int k = 0; k < m_records.count; ++k)
        Free(static_cast<CRecord*>(m_records.data[k]));
    m_records.RemoveAll();
}

const CGameMoveQueue::CRecord* CGameMoveQueue::At(int index) const
{
    if (index < 0 || index >= m_records.count)
        return nullptr;
    return static_cast<const CRecord*>(m_records.data[index]);
}

int CGameMoveQueue::Decode(const uint8_t* bytes, int length, int size, CDecoded& decoded)
{
    // Cleared first, so a dropped or rejected record leaves no fields of an earlier one.
    decoded = CDecoded();
    if (!bytes || length < 4)
        return RECORD_DROPPED;
    const int32_t type = ReadInt32(bytes);
    if (type == TYPE_MOVE && length == MOVE_LENGTH) {
        const int32_t i = ReadInt32(bytes + 4), j = ReadInt32(bytes + 8), direction = ReadInt32(bytes + 12);
        if (i < 0 || i >= size || j < 0 || j >= size || direction < 0 || direction > 3)
            return RECORD_MOVE_REJECTED;
        // A swap needs both cells: with size 8, a move right from i = 7 gives ni = 8 and is
        // rejected.
        const int ni = i + CQuarnel::kStep[direction][0], nj = j + CQuarnel::kStep[direction][1];
        if (ni < 0 || ni >= size || nj < 0 || nj >= size)
            return RECORD_MOVE_REJECTED;
        decoded.i = i;
        decoded.j = j;
        decoded.direction = direction;
        return RECORD_MOVE;
    }
    if (type == TYPE_SEED && length == SEED_LENGTH) {
        decoded.seed = static_cast<uint32_t>(ReadInt32(bytes + 4));
        return RECORD_SEED;
    }
    return RECORD_DROPPED;
}

void CGameMoveQueue::WriteSeed(uint8_t out[SEED_LENGTH], uint32_t seed)
{
    PutInt32(out, TYPE_SEED);
    PutInt32(out + 4, static_cast<int32_t>(seed));
}

void CGameMoveQueue::WriteMove(uint8_t out[MOVE_LENGTH], int i, int j, int direction)
{
    PutInt32(out, TYPE_MOVE);
    PutInt32(out + 4, i);
    PutInt32(out + 8, j);
    PutInt32(out + 12, direction);
}
