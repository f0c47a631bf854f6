#pragma once

#include <array>
#include <cstdint>

#include "grid.h"
#include "random.h"

namespace mice {

inline constexpr int MouseCount = 10;
static_assert(MouseCount == maze::StartsNeeded, "the grid is sized for this many starts");

// Trail colours are 0x00BBGGRR values drawn from this range: blue 0,
// green 0x61..0xC3, red anything.
inline constexpr int32_t TrailColorBase = 25000;
inline constexpr int32_t TrailColorSpan = 25000;
inline constexpr int32_t MaxSpeed = 5;
// Starts are drawn from columns and rows FirstStart and up.
inline constexpr int32_t FirstStart = maze::StartsFrom;

struct TTopo {
    int8_t dir;      // heading: 0 east, 1 north, 2 west, 3 south
    uint8_t speed;   // ticks per move, 1..MaxSpeed
    uint8_t wait;    // ticks left until the next move, 1..speed
    int32_t pos;     // grid index of the square the mouse stands on
    int32_t color;   // trail colour, 0x00BBGGRR
};

struct Offset {
    int32_t column;
    int32_t row;
};

// The mice's heading numbering, counter-clockwise on screen so that
// heading h + 1 is a left turn from h. The carver numbers its directions
// differently.
inline constexpr std::array<Offset, 4> Heading{{{1, 0}, {0, -1}, {-1, 0}, {0, 1}}};

// Mice are numbered 1..MouseCount; the number is also the character a
// mouse writes into the squares it leaves.
struct Mice {
    std::array<TTopo, MouseCount> Topi{};
    int32_t dariempire = 0;   // passage squares no mouse has left yet

    TTopo& Mouse(int n) { return Topi[static_cast<size_t>(n - 1)]; }
    const TTopo& Mouse(int n) const { return Topi[static_cast<size_t>(n - 1)]; }
};

// Number of squares a mouse may start on: not walls, in columns and rows
// FirstStart and up.
int32_t CountStarts(const maze::Grid& grid);

// Gives every mouse a heading, trail colour, speed and a distinct start
// square, then counts the unmarked squares. Draws, per mouse: colour,
// speed, then column before row on each placement attempt. Returns false,
// changing nothing, on a grid with fewer than MouseCount possible starts,
// where the search could not end.
[[nodiscard]] bool PlaceMice(const maze::Grid& grid, Mice& mice, maze::RandomSource& random);

// Turns mouse n to its next heading by the left-hand rule and moves it,
// after marking the square it leaves. Relative to its old heading h it
// tries h + 1, h, h - 1, h + 2: facing back and turning right until the
// square ahead is not a wall.
void MoveMouse(maze::Grid& grid, Mice& mice, int n);

// One tick of the run. Every mouse whose countdown runs out leaves its
// square (paint(n, false) while it still stands there), marks and moves,
// then shows its head on the new square (paint(n, true)). Returns true when
// no unmarked square is left. Walls are the only obstacle; several mice
// may share a square.
template <class Paint>
bool Step(maze::Grid& grid, Mice& mice, Paint&& paint)
{
    for (int n = 1; n <= MouseCount; ++n) {
        TTopo& m = mice.Mouse(n);
        if (--m.wait != 0)
            continue;
        m.wait = m.speed;
        paint(n, false);
        MoveMouse(grid, mice, n);
        paint(n, true);
    }
    return mice.dariempire == 0;
}

}  // namespace mice
