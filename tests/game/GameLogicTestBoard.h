// A board whose cells tests can paint, and pictures of its grids to compare against.
#pragma once

#include <string>
#include <vector>

#include "GameLogic.h"

class CTestBoard : public CGameLogic {
public:
    // Rows from the top (j = N - 1) down to j = 0, one character per column i: a digit is a colour,
    // '.' an empty cell.
    void PaintGems(const std::vector<std::string>& rows) {
        for (int r = 0; r < m_size; ++r)
            for (int i = 0; i < m_size; ++i) {
                const char c = rows[r][i];
                m_gems[i][m_size - 1 - r] = c == '.' ? uint8_t(EMPTY) : static_cast<uint8_t>(c - '0');
            }
    }
    void SetOwnerCounts(int local, int opponent) {
        int cell = 0;
        for (int i = 0; i < m_size; ++i)
            for (int j = 0; j < m_size; ++j, ++cell)
                m_owners[i][j] = cell < local              ? uint8_t(OWNER_LOCAL)
                                 : cell < local + opponent ? uint8_t(OWNER_OPPONENT)
                                                           : uint8_t(OWNER_NOBODY);
    }
    void SetMover(int mover) { m_mover = mover; }
    int Mover() const { return m_mover; }

    int ResolveStep() override {
        const int captured = CGameLogic::ResolveStep();
        captures += captured;
        return captured;
    }
    int captures = 0;
};

// A grid as rows from the top: digits for values 0..9, '.' for 255 ('-' for owners).
inline std::vector<std::string> Picture(const uint8_t* const* grid, int size, char empty = '.') {
    std::vector<std::string> rows;
    for (int j = size - 1; j >= 0; --j) {
        std::string row;
        for (int i = 0; i < size; ++i)
            row += grid[i][j] == CGameLogic::EMPTY ? empty : static_cast<char>('0' + grid[i][j]);
        rows.push_back(row);
    }
    return rows;
}
