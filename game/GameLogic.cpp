#include "GameLogic.h"

#include <new>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "KolvarRandom.h"
#include "KolvarStatus.h"

namespace {

// Seeds whose sequences the generator avoids; both devices skip the same ones.
const int kAvoidedSeeds[] = {2434, 5711, 8988, 12265, 15542};
const uint32_t kRange = 16384;

// Bytes after a grid's last cell that the run search may read (and ignore) in its last step.
const size_t kGridSlack = 16;

uint8_t** NewGrid(int size) {
    uint8_t** rows = new (std::nothrow) uint8_t*[size];
    if (!rows) return nullptr;
    uint8_t* cells = new (std::nothrow) uint8_t[static_cast<size_t>(size) * size + kGridSlack]();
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

// Bit k set when a[k] == b[k] == c[k] and that gem is not empty, for k < 16: the lines of three
// along a column (b = a + 1, c = a + 2) or along a row (the same cell of three neighbouring
// columns) that start in a window of 16 cells. It reads all 16 cells of each even where the caller
// wants fewer (the grids carry kGridSlack spare bytes) and the caller masks what lies beyond. No
// branch on the cells, whose outcome a random board makes impossible to predict.
inline unsigned LineBits16(const uint8_t* a, const uint8_t* b, const uint8_t* c) {
#if defined(__SSE2__)
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
    const __m128i equal = _mm_and_si128(_mm_cmpeq_epi8(x, y), _mm_cmpeq_epi8(x, z));
    const __m128i empty = _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(CGameLogic::EMPTY)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(empty, equal)));
#else
    unsigned bits = 0;
    for (int k = 0; k < 16; ++k)
        bits |= static_cast<unsigned>((a[k] == b[k]) & (a[k] == c[k]) & (a[k] != CGameLogic::EMPTY)) << k;
    return bits;
#endif
}

// The bits of the window at k that fall among count cells.
inline unsigned WindowMask(int k, int count) {
    return count - k >= 16 ? 0xFFFFu : (1u << (count - k)) - 1;
}

inline int LowestBit(unsigned bits) { return __builtin_ctz(bits); }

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
    const unsigned alongLast = WindowMask((n - 3) / 16 * 16, n - 2);
    const unsigned acrossLast = WindowMask((n - 1) / 16 * 16, n);
    for (int i = 0; i < n; ++i) {
        const uint8_t* column = gems + static_cast<size_t>(i) * n;
        for (int k = 0; k < n - 2; k += 16) {
            const unsigned bits = LineBits16(column + k, column + k + 1, column + k + 2);
            if (bits & (k + 16 >= n - 2 ? alongLast : 0xFFFFu)) return 1;
        }
    }
    for (int i = 0; i + 2 < n; ++i) {
        const uint8_t* column = gems + static_cast<size_t>(i) * n;
        for (int k = 0; k < n; k += 16) {
            const unsigned bits = LineBits16(column + k, column + k + n, column + k + 2 * n);
            if (bits & (k + 16 >= n ? acrossLast : 0xFFFFu)) return 1;
        }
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
    // Per column, the lowest captured row and one above the highest (0: nothing captured there).
    uint8_t low[MAX_SIZE], high[MAX_SIZE];
    memset(low, 0xFF, static_cast<size_t>(n));
    memset(high, 0, static_cast<size_t>(n));
    int captured = 0;
    // Windows of 16 cells; the last one's mask keeps only the lines that start inside the board.
    const unsigned alongLast = WindowMask((n - 3) / 16 * 16, n - 2);
    const unsigned acrossLast = WindowMask((n - 1) / 16 * 16, n);
    for (int i = 0; i < n; ++i) {
        const size_t at = static_cast<size_t>(i) * n;
        const uint8_t* column = gems + at;
        for (int k = 0; k < n - 2; k += 16) {
            unsigned bits = LineBits16(column + k, column + k + 1, column + k + 2);
            if (k + 16 >= n - 2) bits &= alongLast;
            if (!bits) continue;
            captured = 1;
            if (k + LowestBit(bits) < low[i]) low[i] = static_cast<uint8_t>(k + LowestBit(bits));
            for (; bits; bits &= bits - 1) {
                const int j = k + LowestBit(bits);
                const uint8_t value = column[j];
                for (int m = j; m < j + 3; ++m) {
                    matched[at + m] = value;
                    owners[at + m] = owner;
                }
                high[i] = static_cast<uint8_t>(j + 3);
            }
        }
    }
    for (int i = 0; i + 2 < n; ++i) {
        const size_t at = static_cast<size_t>(i) * n;
        const uint8_t* column = gems + at;
        for (int k = 0; k < n; k += 16) {
            unsigned bits = LineBits16(column + k, column + k + n, column + k + 2 * n);
            if (k + 16 >= n) bits &= acrossLast;
            if (!bits) continue;
            captured = 1;
            for (; bits; bits &= bits - 1) {
                const int j = k + LowestBit(bits);
                const uint8_t value = column[j];
                for (int m = 0; m < 3; ++m) {
                    matched[at + m * n + j] = value;
                    owners[at + m * n + j] = owner;
                    if (j < low[i + m]) low[i + m] = static_cast<uint8_t>(j);
                    if (j + 1 > high[i + m]) high[i + m] = static_cast<uint8_t>(j + 1);
                }
            }
        }
    }
    if (!captured) return 0;
    // Empty cells outside a step exist only before the first fill (or on a board a test paints);
    // a column holding one falls too.
    const bool empties = memchr(gems, EMPTY, cells) != nullptr;
    if (empties)
        for (int i = 0; i < n; ++i)
            if (memchr(gems + static_cast<size_t>(i) * n, EMPTY, static_cast<size_t>(n))) {
                low[i] = 0;
                if (!high[i]) high[i] = static_cast<uint8_t>(n);
            }

    // Emptying, gravity towards j = 0 (gems keep their order, the gaps end at the top) and the
    // refill, column by column from the left and bottom to top in each column: the colours are
    // drawn in the same order as when every column is visited, since the others have no gap.
    for (int i = 0; i < n; ++i) {
        if (!high[i]) continue;
        uint8_t* column = m_gems[i];
        const uint8_t* marks = m_matched[i];
        // Below the lowest capture nothing moves; a single block of captured cells (a run along
        // the column, or runs across in neighbouring rows) is closed by one move of what lies above.
        const int from = low[i], to = high[i];
        int d = from;
        bool block = !empties;
        for (int j = from; j < to && block; ++j) block = marks[j] != EMPTY;
        if (block) {
            memmove(column + from, column + to, static_cast<size_t>(n - to));
            d = n - (to - from);
        } else {
            uint8_t kept[MAX_SIZE];
            int top = 0;
            for (int j = from; j < n; ++j) {
                // Written always, counted only when the gem stays: no branch on the board's cells.
                kept[top] = column[j];
                top += (marks[j] == EMPTY) & (column[j] != EMPTY);
            }
            memcpy(column + from, kept, static_cast<size_t>(top));
            d = from + top;
        }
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
