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
    for (int i = 0; i < n; ++i) {
        const uint8_t* column = m_gems[i];
        int previous = -1;
        int count = 1;
        for (int j = 0; j < n; ++j) {
            const int value = column[j];
            count = value == previous && value != EMPTY ? count + 1 : 1;
            if (count > 2) return 1;
            previous = value;
        }
    }
    for (int j = 0; j < n; ++j) {
        int previous = -1;
        int count = 1;
        for (int i = 0; i < n; ++i) {
            const int value = m_gems[i][j];
            count = value == previous && value != EMPTY ? count + 1 : 1;
            if (count > 2) return 1;
            previous = value;
        }
    }
    return 0;
}

int CGameLogic::ResolveStep() {
    const int n = m_size;
    const size_t cells = static_cast<size_t>(n) * n;
    if (cells) memset(m_matched[0], EMPTY, cells);
    if (!HasMatch()) return 0;

    // Both walks read the gems as they were before this step, so a cell where a column run crosses
    // a row run is written twice with the same values: captured once, by the same mover.
    const uint8_t owner = m_mover ? OWNER_LOCAL : OWNER_OPPONENT;
    for (int i = 0; i < n; ++i) {
        const uint8_t* column = m_gems[i];
        int start = 0;
        for (int j = 1; j <= n; ++j) {
            if (j < n && column[j] == column[start]) continue;
            if (j - start >= 3 && column[start] != EMPTY) {
                for (int k = start; k < j; ++k) {
                    m_matched[i][k] = column[k];
                    m_owners[i][k] = owner;
                }
            }
            start = j;
        }
    }
    for (int j = 0; j < n; ++j) {
        int start = 0;
        for (int i = 1; i <= n; ++i) {
            if (i < n && m_gems[i][j] == m_gems[start][j]) continue;
            if (i - start >= 3 && m_gems[start][j] != EMPTY) {
                for (int k = start; k < i; ++k) {
                    m_matched[k][j] = m_gems[k][j];
                    m_owners[k][j] = owner;
                }
            }
            start = i;
        }
    }

    // Emptying, gravity towards j = 0 (gems keep their order, the gaps end at the top) and the
    // refill, column by column from the left and bottom to top in each column.
    for (int i = 0; i < n; ++i) {
        uint8_t* column = m_gems[i];
        const uint8_t* matched = m_matched[i];
        int d = 0;
        for (int j = 0; j < n; ++j)
            if (matched[j] == EMPTY && column[j] != EMPTY) column[d++] = column[j];
        for (; d < n; ++d) column[d] = EMPTY;
    }
    for (int i = 0; i < n; ++i) {
        uint8_t* column = m_gems[i];
        for (int j = 0; j < n; ++j)
            if (column[j] == EMPTY) column[j] = static_cast<uint8_t>(NextColour());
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

int CGameLogic::IsValidSwap(int i, int j, int direction) {
    if (!SwapCells(i, j, direction)) return 0;
    const int match = HasMatch();
    SwapCells(i, j, direction);
    return match;
}

int CGameLogic::DoSwap(int mover, int i, int j, int direction) {
    m_mover = mover;
    if (!SwapCells(i, j, direction)) return 0;
    if (HasMatch()) return 1;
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
