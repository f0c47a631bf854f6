/*
 * Places and moves the mice on a carved grid. PlaceMice first checks CountStarts, then gives each
 * mouse its colour, speed and a start square by redrawing until one fits. It then sets dariempire
 * to the grid's space count, which MoveMouse lowers each time a mouse leaves a Space square.
 */
#include "mice.h"

#include <algorithm>

namespace mice {

int32_t CountStarts(const maze::Grid& grid)
{
    int32_t count = 0;
    for (int32_t r = FirstStart; r <= grid.totr; ++r)
        for (int32_t c = FirstStart; c <= grid.totc; ++c)
            count += grid.at(grid.CellIndex(c, r)) != maze::Wall ? 1 : 0;
    return count;
}

bool PlaceMice(const maze::Grid& grid, Mice& mice, maze::RandomSource& random)
{
    if (CountStarts(grid) < MouseCount)
        return false;

    for (int n = 1; n <= MouseCount; ++n) {
        TTopo& m = mice.Mouse(n);
        m.dir = 0;
        m.color = TrailColorBase + random.Random(TrailColorSpan);
        m.speed = static_cast<uint8_t>(1 + random.Random(MaxSpeed));
        // The first move comes speed ticks after placement.
        m.wait = m.speed;
        const auto taken = [&](int32_t pos) {
            // Only mice 1..n-1, the ones already placed, are compared.
            return std::any_of(mice.Topi.begin(), mice.Topi.begin() + (n - 1),
                               [pos](const TTopo& other) { return other.pos == pos; });
        };
        do {
            // With FirstStart 2 and totc 10 this is Random(9), which gives columns 2..10.
            const int32_t column = FirstStart + random.Random(grid.totc - (FirstStart - 1));
            const int32_t row = FirstStart + random.Random(grid.totr - (FirstStart - 1));
            m.pos = grid.CellIndex(column, row);
        } while (grid.at(m.pos) == maze::Wall || taken(m.pos));
    }
    mice.dariempire = maze::CountSpaces(grid);
    return true;
}

void MoveMouse(maze::Grid& grid, Mice& mice, int n)
{
    TTopo& m = mice.Mouse(n);
    const int32_t c = grid.ColOf(m.pos);
    const int32_t r = grid.RowOf(m.pos);
    if (grid.at(m.pos) == maze::Space)
        --mice.dariempire;
    grid.at(m.pos) = static_cast<char16_t>(n);

    // Every passage square of a carved maze has a passage neighbour, so one
    // of the four turns succeeds; the bound only keeps a malformed grid
    // from spinning for ever.
    m.dir = static_cast<int8_t>((m.dir + 2) % 4);
    for (int turn = 0; turn < 4; ++turn) {
        // Adding 3 turns right. For h = 0, the +2 gives 2, so the first try here is 1, which is a
        // left turn from east.
        m.dir = static_cast<int8_t>((m.dir + 3) % 4);
        const Offset h = Heading[static_cast<size_t>(m.dir)];
        const int32_t t = grid.CellIndex(c + h.column, r + h.row);
        if (grid.at(t) != maze::Wall) {
            m.pos = t;
            return;
        }
    }
}

}  // namespace mice
