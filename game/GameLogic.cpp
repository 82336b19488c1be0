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
    for (int pass = 0; pass < 2; ++pass) {
        for (int a = 0; a < m_size; ++a) {
            int previous = -1;
            int count = 1;
            for (int b = 0; b < m_size; ++b) {
                const int value = pass == 0 ? m_gems[a][b] : m_gems[b][a];
                if (value == previous && value != EMPTY) {
                    if (++count > 2) return 1;
                } else {
                    count = 1;
                }
                previous = value;
            }
        }
    }
    return 0;
}

int CGameLogic::ResolveStep() {
    const int n = m_size;
    const size_t cells = static_cast<size_t>(n) * n;
    if (cells) memset(m_matched[0], EMPTY, cells);
    if (!HasMatch()) return 0;

    const uint8_t owner = m_mover ? OWNER_LOCAL : OWNER_OPPONENT;
    // Pass 0 walks each column (along j), pass 1 each row (along i); both read the gems as they
    // were before this step, so a cell in a cross is written once per line with the same values.
    for (int pass = 0; pass < 2; ++pass) {
        for (int a = 0; a < n; ++a) {
            int start = 0;
            for (int b = 1; b <= n; ++b) {
                const uint8_t first = pass == 0 ? m_gems[a][start] : m_gems[start][a];
                const bool ends = b == n || (pass == 0 ? m_gems[a][b] : m_gems[b][a]) != first;
                if (!ends) continue;
                if (b - start >= 3 && first != EMPTY) {
                    for (int k = start; k < b; ++k) {
                        const int i = pass == 0 ? a : k;
                        const int j = pass == 0 ? k : a;
                        m_matched[i][j] = m_gems[i][j];
                        m_owners[i][j] = owner;
                    }
                }
                start = b;
            }
        }
    }

    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (m_matched[i][j] != EMPTY) m_gems[i][j] = EMPTY;

    for (int i = 0; i < n; ++i) {
        int d = -1;
        for (int j = 0; j < n; ++j) {
            if (m_gems[i][j] == EMPTY) {
                if (d < 0) d = j;
            } else if (d >= 0) {
                m_gems[i][d] = m_gems[i][j];
                m_gems[i][j] = EMPTY;
                ++d;
            }
        }
    }

    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (m_gems[i][j] == EMPTY) m_gems[i][j] = static_cast<uint8_t>(NextColour());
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
