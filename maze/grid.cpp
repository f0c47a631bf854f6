#include "grid.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace maze {

namespace {

struct Offset {
    int32_t column;
    int32_t row;
};

// The carver's own direction numbering: left, right, up, down. CarveStep
// reaches the next odd-odd square, CarveWall the wall square between.
constexpr std::array<Offset, 4> CarveStep{{{-2, 0}, {2, 0}, {0, -2}, {0, 2}}};
constexpr std::array<Offset, 4> CarveWall{{{-1, 0}, {1, 0}, {0, -1}, {0, 1}}};

int32_t InnerCount(int32_t pixels, int32_t block)
{
    const int32_t n = pixels / block - 2;
    return n % 2 != 0 ? n : n - 1;
}

}  // namespace

// The squares carving opens at odd column and odd row form a lattice, and
// the opened walls a spanning tree of it rooted at (3, 3). In columns and
// rows StartsFrom and up lie a x b lattice squares, all open. The tree's
// edges inside that block form a forest, and each of its trees reaches the
// root through an edge that leaves the block, which only a square in the
// block's first column or first row has: at most a + b - 1 trees, so at
// least ab - (a + b - 1) opened walls inside the block.
int32_t LeastStarts(GridSize size)
{
    if (size.totc < StartsFrom || size.totr < StartsFrom)
        return 0;
    const int64_t a = (size.totc - StartsFrom) / 2 + 1;
    const int64_t b = (size.totr - StartsFrom) / 2 + 1;
    return static_cast<int32_t>(std::min<int64_t>(a * b + (a - 1) * (b - 1), INT32_MAX));
}

GridSize SizeFor(int32_t clientWidth, int32_t clientHeight, int32_t block)
{
    GridSize size{std::max(InnerCount(clientWidth, block), MinInner),
                  std::max(InnerCount(clientHeight, block), MinInner)};
    while (LeastStarts(size) < StartsNeeded) {
        if (size.totc <= size.totr)
            size.totc += 2;
        else
            size.totr += 2;
    }
    return size;
}

void Layout(Grid& grid, GridSize size)
{
    grid.totc = size.totc;
    grid.totr = size.totr;
    const auto w = static_cast<size_t>(grid.W());
    std::u16string inner(w, Wall);
    inner.front() = Edge;
    inner.back() = Edge;
    const std::u16string edge(w, Edge);

    grid.Lab.clear();
    grid.Lab.reserve(w * static_cast<size_t>(grid.H()));
    grid.Lab += edge;
    for (int32_t r = 0; r < grid.totr; ++r)
        grid.Lab += inner;
    grid.Lab += edge;
}

// Randomised depth-first carving without a stack. Each square entered
// forward records, as the digit '0'..'3', the direction it was entered by;
// when all four directions of the current square fail, that digit leads
// back to the square it came from and the square becomes a plain space.
// Every square that becomes current (entered or returned to) draws a fresh
// random first direction and then tries the others in cyclic order. The
// carve ends when the way back reaches the start square 'O', so it makes
// one forward step and one return per odd-odd square except the start:
// 2N - 2 draws for N squares, and the opened walls form a spanning tree.
void Carve(Grid& grid, RandomSource& random)
{
    int32_t c = 3;
    int32_t r = 3;
    grid.at(grid.CellIndex(c, r)) = Start;
    int32_t d = random.Random(4);
    int32_t first = -1;

    for (;;) {
        const int32_t t = grid.CellIndex(c + CarveStep[d].column, r + CarveStep[d].row);
        int32_t next;
        if (grid.at(t) == Wall) {
            grid.at(t) = static_cast<char16_t>(Back0 + d);
            grid.at(grid.CellIndex(c + CarveWall[d].column, r + CarveWall[d].row)) = Space;
            next = t;
        } else {
            if (first < 0)
                first = d;
            d = (d + 1) % 4;
            if (d != first)
                continue;

            const int32_t here = grid.CellIndex(c, r);
            const int32_t k = grid.at(here) - Back0;
            grid.at(here) = Space;
            next = grid.CellIndex(c - CarveStep[k].column, r - CarveStep[k].row);
            if (grid.at(next) == Start) {
                grid.at(next) = Space;
                return;
            }
        }
        c = grid.ColOf(next);
        r = grid.RowOf(next);
        d = random.Random(4);
        first = -1;
    }
}

void GenerateMaze(Grid& grid, int32_t clientWidth, int32_t clientHeight, RandomSource& random, int32_t block)
{
    Layout(grid, SizeFor(clientWidth, clientHeight, block));
    Carve(grid, random);
}

int32_t CountSpaces(const Grid& grid)
{
    return static_cast<int32_t>(std::count(grid.Lab.begin(), grid.Lab.end(), Space));
}

}  // namespace maze
