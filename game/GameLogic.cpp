#include "GameLogic.h"

#include <new>
#include <string.h>

#include "KolvarRandom.h"
#include "KolvarStatus.h"

namespace {

// Seeds whose sequences the generator avoids; both devices skip the same ones.
const int kAvoidedSeeds[] = {2434, 5711, 8988, 12265, 15542};
const uint32_t kRange = 16384;

uint8_t** NewGrid(int size) {
    uint8_t** rows = new (std::nothrow) uint8_t*[size];
    if (!rows) return nullptr;
    uint8_t* cells = new (std::nothrow) uint8_t[static_cast<size_t>(size) * size];
    if (!cells) {
        delete[] rows;
        return nullptr;
    }
    for (int i = 0; i < size; ++i) rows[i] = cells + static_cast<size_t>(i) * size;
    return rows;
}

void DeleteGrid(uint8_t**& rows) {
    if (!rows) return;
    delete[] rows[0];
    delete[] rows;
    rows = nullptr;
}

inline uint64_t Load8(const uint8_t* p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

// 0x80 in every byte of v that is zero, nothing elsewhere (exact: no borrow crosses bytes).
inline uint64_t ZeroBytes(uint64_t v) {
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
    return ~(((v & low7) + low7) | v | low7);
}

// Whether some k < count has a[k] == b[k] == c[k] and that gem is not empty: a line of three along
// a column (b = a + 1, c = a + 2) or along a row (the same cell of three neighbouring columns).
// Eight cells a step, the last step overlapping the one before; no branch on the cells, whose
// outcome a random board makes impossible to predict.
inline __attribute__((always_inline)) bool AnyLineOfThree(const uint8_t* a, const uint8_t* b,
                                                          const uint8_t* c, int count) {
    if (count >= 8) {
        uint64_t hits = 0;
        int k = 0;
        for (; k + 8 <= count; k += 8) {
            const uint64_t x = Load8(a + k);
            hits |= ZeroBytes((x ^ Load8(b + k)) | (x ^ Load8(c + k))) & ~ZeroBytes(~x);
        }
        if (k < count) {
            k = count - 8;
            const uint64_t x = Load8(a + k);
            hits |= ZeroBytes((x ^ Load8(b + k)) | (x ^ Load8(c + k))) & ~ZeroBytes(~x);
        }
        return hits != 0;
    }
    int hit = 0;
    for (int k = 0; k < count; ++k) hit |= (a[k] == b[k]) & (a[k] == c[k]) & (a[k] != CGameLogic::EMPTY);
    return hit != 0;
}

}  // namespace

CGameLogic::CGameLogic()
    : m_context(nullptr), m_state(0), m_size(0), m_gems(nullptr), m_matched(nullptr),
      m_owners(nullptr), m_mover(1), m_forcedEnd(0) {}

CGameLogic::~CGameLogic() { Free(); }

int CGameLogic::Init(void* context, int size) {
    Free();
    m_context = context;
    m_mover = 1;
    m_state = 0;
    m_forcedEnd = 0;
    if (size < 1 || size > MAX_SIZE) return KE_BAD_ARGUMENT;
    m_gems = NewGrid(size);
    m_matched = NewGrid(size);
    m_owners = NewGrid(size);
    if (!m_gems || !m_matched || !m_owners) {
        Free();
        return KE_OUT_OF_MEMORY;
    }
    m_size = size;
    Reset();
    return KE_OK;
}

void CGameLogic::Free() {
    DeleteGrid(m_gems);
    DeleteGrid(m_matched);
    DeleteGrid(m_owners);
    m_size = 0;
}

void CGameLogic::Reset() {
    m_forcedEnd = 0;
    NewSeed();
    const size_t cells = static_cast<size_t>(m_size) * m_size;
    if (cells == 0) return;
    memset(m_gems[0], EMPTY, cells);
    memset(m_matched[0], EMPTY, cells);
    memset(m_owners[0], OWNER_NOBODY, cells);
}

void CGameLogic::NewSeed() {
    int seed;
    bool avoided;
    do {
        seed = KE_RandomInt(m_context, 0, kRange - 1);
        avoided = false;
        for (int bad : kAvoidedSeeds) avoided = avoided || seed == bad;
    } while (avoided);
    m_state = static_cast<uint32_t>(seed);
}

void CGameLogic::SetSeed(uint32_t seed) { m_state = seed; }

uint32_t CGameLogic::GetSeed() const { return m_state; }

int CGameLogic::NextColour() {
    uint32_t s = m_state * 79u + 3491u;
    // Taking 16384 away while the value exceeds it leaves ((s - 1) mod 16384) + 1: 16384 itself
    // stays. Computed directly, a hostile seed from the peer cannot cost 262144 turns of a loop.
    if (s > kRange) s = ((s - 1) & (kRange - 1)) + 1;
    m_state = s;
    return static_cast<int>(s % COLOURS);
}

void CGameLogic::FillBoard() {
    for (int i = 0; i < m_size; ++i)
        for (int j = 0; j < m_size; ++j) m_gems[i][j] = static_cast<uint8_t>(NextColour());
    while (ResolveStep()) {
    }
    const size_t cells = static_cast<size_t>(m_size) * m_size;
    if (cells) memset(m_owners[0], OWNER_NOBODY, cells);
}

int CGameLogic::GetSize() const { return m_size; }

const uint8_t* const* CGameLogic::GetGems() const { return m_gems; }

const uint8_t* const* CGameLogic::GetMatched() const { return m_matched; }

const uint8_t* const* CGameLogic::GetOwners() const { return m_owners; }

int CGameLogic::HasMatch() const {
    // Empty cells never form a run: an unfilled board has nothing to capture or swap into.
    const int n = m_size;
    if (n < 3) return 0;
    const uint8_t* gems = m_gems[0];
    for (int i = 0; i < n; ++i) {
        const uint8_t* column = gems + static_cast<size_t>(i) * n;
        if (AnyLineOfThree(column, column + 1, column + 2, n - 2)) return 1;
    }
    for (int i = 0; i + 2 < n; ++i) {
        const uint8_t* column = gems + static_cast<size_t>(i) * n;
        if (AnyLineOfThree(column, column + n, column + 2 * n, n)) return 1;
    }
    return 0;
}

int CGameLogic::ResolveStep() {
    const int n = m_size;
    const size_t cells = static_cast<size_t>(n) * n;
    if (cells == 0) return 0;
    memset(m_matched[0], EMPTY, cells);
    if (n < 3) return 0;

    // One walk over the gems as they were before this step marks every run: a run of three or more
    // is the union of the lines of three equal cells it holds, so marking each such line marks the
    // run whole, and a cell where a column run crosses a row run is written twice with the same
    // values: captured once, by the same mover. Only a column that gains a gap, or already holds an
    // empty cell, can be changed by gravity and refill.
    const uint8_t owner = m_mover ? OWNER_LOCAL : OWNER_OPPONENT;
    const uint8_t* gems = m_gems[0];
    uint8_t* matched = m_matched[0];
    uint8_t* owners = m_owners[0];
    uint8_t touched[MAX_SIZE];
    memset(touched, 0, static_cast<size_t>(n));
    int captured = 0;
    for (int i = 0; i < n; ++i) {
        const size_t at = static_cast<size_t>(i) * n;
        const uint8_t* column = gems + at;
        if (!AnyLineOfThree(column, column + 1, column + 2, n - 2)) continue;
        for (int j = 0; j + 2 < n; ++j) {
            const uint8_t value = column[j];
            if (value == EMPTY || value != column[j + 1] || value != column[j + 2]) continue;
            for (int k = j; k < j + 3; ++k) {
                matched[at + k] = value;
                owners[at + k] = owner;
            }
        }
        touched[i] = 1;
        captured = 1;
    }
    for (int i = 0; i + 2 < n; ++i) {
        const size_t at = static_cast<size_t>(i) * n;
        const uint8_t* column = gems + at;
        if (!AnyLineOfThree(column, column + n, column + 2 * n, n)) continue;
        for (int j = 0; j < n; ++j) {
            const uint8_t value = column[j];
            if (value == EMPTY || value != column[j + n] || value != column[j + 2 * n]) continue;
            for (int k = 0; k < 3; ++k) {
                matched[at + k * n + j] = value;
                owners[at + k * n + j] = owner;
            }
        }
        touched[i] = touched[i + 1] = touched[i + 2] = 1;
        captured = 1;
    }
    if (!captured) return 0;
    // Empty cells outside a step exist only before the first fill (or on a board a test paints).
    if (memchr(gems, EMPTY, cells))
        for (int i = 0; i < n; ++i)
            if (memchr(gems + static_cast<size_t>(i) * n, EMPTY, static_cast<size_t>(n))) touched[i] = 1;

    // Emptying, gravity towards j = 0 (gems keep their order, the gaps end at the top) and the
    // refill, column by column from the left and bottom to top in each column: the colours are
    // drawn in the same order as when every column is visited, since the others have no gap.
    for (int i = 0; i < n; ++i) {
        if (!touched[i]) continue;
        uint8_t* column = m_gems[i];
        const uint8_t* marks = m_matched[i];
        uint8_t kept[MAX_SIZE];
        int d = 0;
        for (int j = 0; j < n; ++j) {
            // Written always, counted only when the gem stays: no branch on the board's cells.
            kept[d] = column[j];
            d += (marks[j] == EMPTY) & (column[j] != EMPTY);
        }
        memcpy(column, kept, static_cast<size_t>(d));
        for (; d < n; ++d) column[d] = static_cast<uint8_t>(NextColour());
    }
    return 1;
}

int CGameLogic::SwapCells(int i, int j, int direction) {
    static const int kStep[4][2] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
    if (direction < 0 || direction > 3) return 0;
    if (i < 0 || j < 0 || i >= m_size || j >= m_size) return 0;
    const int ni = i + kStep[direction][0];
    const int nj = j + kStep[direction][1];
    if (ni < 0 || nj < 0 || ni >= m_size || nj >= m_size) return 0;
    const uint8_t gem = m_gems[i][j];
    m_gems[i][j] = m_gems[ni][nj];
    m_gems[ni][nj] = gem;
    return 1;
}

int CGameLogic::RunThrough(int i, int j) const {
    const uint8_t value = m_gems[i][j];
    if (value == EMPTY) return 0;
    const uint8_t* column = m_gems[i];
    int along = 1;
    for (int k = j - 1; k >= 0 && column[k] == value; --k) ++along;
    for (int k = j + 1; k < m_size && column[k] == value; ++k) ++along;
    if (along >= 3) return 1;
    int across = 1;
    for (int k = i - 1; k >= 0 && m_gems[k][j] == value; --k) ++across;
    for (int k = i + 1; k < m_size && m_gems[k][j] == value; ++k) ++across;
    return across >= 3;
}

int CGameLogic::SwappedRun(int i, int j, int direction) const {
    // A run through one of the two exchanged cells answers at once; only without one does the whole
    // board need searching (it can hold a run elsewhere when it was not settled).
    static const int kStep[4][2] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
    if (RunThrough(i, j) || RunThrough(i + kStep[direction][0], j + kStep[direction][1])) return 1;
    return HasMatch();
}

int CGameLogic::IsValidSwap(int i, int j, int direction) {
    if (!SwapCells(i, j, direction)) return 0;
    const int match = SwappedRun(i, j, direction);
    SwapCells(i, j, direction);
    return match;
}

int CGameLogic::DoSwap(int mover, int i, int j, int direction) {
    m_mover = mover;
    if (!SwapCells(i, j, direction)) return 0;
    if (SwappedRun(i, j, direction)) return 1;
    SwapCells(i, j, direction);
    return 0;
}

int CGameLogic::CountOwner(uint8_t owner) const {
    int count = 0;
    for (int i = 0; i < m_size; ++i)
        for (int j = 0; j < m_size; ++j) count += m_owners[i][j] == owner;
    return count;
}

int CGameLogic::CountOwnedLocal() const { return CountOwner(OWNER_LOCAL); }

int CGameLogic::CountOwnedOpponent() const { return CountOwner(OWNER_OPPONENT); }

int CGameLogic::IsGameOver() const {
    return m_forcedEnd || CountOwnedLocal() > WIN_ABOVE || CountOwnedOpponent() > WIN_ABOVE;
}

int CGameLogic::GetWinner() const {
    if (CountOwnedLocal() > WIN_ABOVE) return 1;
    if (CountOwnedOpponent() > WIN_ABOVE) return 0;
    return -1;
}

void* CGameLogic::GetContext() const { return m_context; }

void CGameLogic::ForceEnd() { m_forcedEnd = 1; }
