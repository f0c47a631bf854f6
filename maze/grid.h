#pragma once

#include <cstdint>
#include <string>

#include "random.h"

namespace maze {

// Square characters of Lab.
inline constexpr char16_t Edge = u'E';
inline constexpr char16_t Wall = u'#';
inline constexpr char16_t Space = u' ';
inline constexpr char16_t Start = u'O';   // only while carving runs
inline constexpr char16_t Back0 = u'0';   // back-pointers '0'..'3', only while carving runs

// The edge in pixels of a square as the view draws it once the intro has
// played: DefaultSquare unless the user chooses another, from MinSquare
// to MaxSquare. MinSquare is the smallest square whose one zoom step out
// still leaves squares of a pixel; MaxSquare, as the picture's largest
// scale, still leaves a full-HD screen a maze of 27 x 13 inner squares.
inline constexpr int32_t DefaultSquare = 11;
inline constexpr int32_t MinSquare = 3;
inline constexpr int32_t MaxSquare = 64;

// The grid is sized in squares one pixel larger than the view's square,
// whatever the view's square size later becomes: SizingBlock = 12 pixels
// for the default square.
constexpr int32_t SizingBlockFor(int32_t square)
{
    return square + 1;
}
inline constexpr int32_t SizingBlock = SizingBlockFor(DefaultSquare);

// The mice start on distinct squares that are not walls, in columns and rows
// StartsFrom and up, StartsNeeded of them.
inline constexpr int32_t StartsFrom = 5;
inline constexpr int32_t StartsNeeded = 10;

// Fewest inner columns and rows: a start needs column and row StartsFrom.
// Carving needs less (a start square at (3, 3) with a neighbour two steps
// away), so every grid this size or larger carves.
inline constexpr int32_t MinInner = StartsFrom;

// The maze: totc x totr inner squares inside a ring of edge squares, stored
// row by row in Lab. Grid indices are 1-based and always go through
// CellIndex, RowOf and ColOf; Lab[k - 1] is reached only through at(k).
struct Grid {
    int32_t totc = 0;
    int32_t totr = 0;
    std::u16string Lab;

    int32_t W() const { return totc + 2; }
    int32_t H() const { return totr + 2; }
    int32_t Size() const { return static_cast<int32_t>(Lab.size()); }

    int32_t RowOf(int32_t k) const { return (k - 1) / W() + 1; }
    int32_t ColOf(int32_t k) const { return k - (RowOf(k) - 1) * W(); }
    int32_t CellIndex(int32_t column, int32_t row) const { return column + (row - 1) * W(); }

    char16_t& at(int32_t k) { return Lab[static_cast<size_t>(k - 1)]; }
    char16_t at(int32_t k) const { return Lab[static_cast<size_t>(k - 1)]; }
};

struct GridSize {
    int32_t totc;
    int32_t totr;
};

// A lower bound, for odd counts, on the squares that are not walls which
// any carve of a grid this size leaves in columns and rows StartsFrom and up.
int32_t LeastStarts(GridSize size);

// Inner columns and rows for a client area, in squares of `block` pixels
// (SizingBlockFor the view's square): the largest odd count that leaves a
// square on each side. Only a grid on which carving or the mice's
// placement could fail is enlarged: each count to at least MinInner, then
// the smaller one (columns on a tie) by two squares at a time until
// LeastStarts promises StartsNeeded starts.
GridSize SizeFor(int32_t clientWidth, int32_t clientHeight, int32_t block = SizingBlock);

// The uncarved grid: a ring of edges around walls.
void Layout(Grid& grid, GridSize size);

// Carves a random perfect maze into a freshly laid out grid.
void Carve(Grid& grid, RandomSource& random);

// Sizes the grid for the client area in squares of `block` pixels and
// carves it.
void GenerateMaze(Grid& grid, int32_t clientWidth, int32_t clientHeight, RandomSource& random,
                  int32_t block = SizingBlock);

// Number of passage squares no mouse has marked yet.
int32_t CountSpaces(const Grid& grid);

}  // namespace maze
