#include <algorithm>
#include <cstdint>
#include <queue>
#include <vector>

#include <gtest/gtest.h>

#include "grid.h"
#include "mice.h"
#include "random.h"

namespace {

using maze::Grid;

// Counts the draws and forwards them to a seeded generator.
class CountingRandom final : public maze::RandomSource {
public:
    explicit CountingRandom(uint64_t seed) { inner_.Seed(seed); }
    int32_t Random(int32_t n) override
    {
        ++draws;
        EXPECT_GT(n, 0);
        const int32_t value = inner_.Random(n);
        EXPECT_GE(value, 0);
        EXPECT_LT(value, n);
        return value;
    }
    int64_t draws = 0;

private:
    maze::DefaultRandom inner_;
};

Grid Carved(int32_t width, int32_t height, uint64_t seed)
{
    Grid grid;
    CountingRandom random(seed);
    maze::GenerateMaze(grid, width, height, random);
    return grid;
}

int32_t Count(const Grid& grid, char16_t ch)
{
    return static_cast<int32_t>(std::count(grid.Lab.begin(), grid.Lab.end(), ch));
}

// Squares reachable from (3, 3) through spaces.
int32_t Reachable(const Grid& grid)
{
    std::vector<bool> seen(static_cast<size_t>(grid.Size()) + 1);
    std::queue<int32_t> open;
    const int32_t start = grid.CellIndex(3, 3);
    open.push(start);
    seen[static_cast<size_t>(start)] = true;
    int32_t count = 0;
    while (!open.empty()) {
        const int32_t k = open.front();
        open.pop();
        ++count;
        const int32_t c = grid.ColOf(k);
        const int32_t r = grid.RowOf(k);
        for (auto [dc, dr] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const int32_t t = grid.CellIndex(c + dc, r + dr);
            if (grid.at(t) == maze::Space && !seen[static_cast<size_t>(t)]) {
                seen[static_cast<size_t>(t)] = true;
                open.push(t);
            }
        }
    }
    return count;
}

TEST(Conversions, RoundTripEveryIndexAndMeetAtRowEnds)
{
    Grid grid;
    maze::Layout(grid, {157, 87});
    const int32_t w = grid.W();
    EXPECT_EQ(grid.RowOf(w), 1);
    EXPECT_EQ(grid.ColOf(w), w);
    EXPECT_EQ(grid.RowOf(w + 1), 2);
    EXPECT_EQ(grid.ColOf(w + 1), 1);
    for (int32_t k = 1; k <= grid.Size(); ++k)
        ASSERT_EQ(grid.CellIndex(grid.ColOf(k), grid.RowOf(k)), k) << k;
}

TEST(Sizing, TakesTheLargestOddCountThatLeavesAnEdge)
{
    struct Case {
        int32_t pixels;
        int32_t inner;
    };
    // With the other side 1080 pixels long there is room for the mice
    // whenever both counts reach 5.
    const Case cases[] = {
        {1920, 157}, {1080, 87}, {108, 7}, {120, 7}, {131, 7}, {132, 9}, {155, 9},
        {156, 11}, {168, 11}, {180, 13}, {3840, 317}, {7680, 637}, {4320, 357},
        {84, 5}, {107, 5}, {83, 5}, {60, 5}, {12, 5}, {1, 5}, {0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixels);
        EXPECT_EQ(maze::SizeFor(c.pixels, 1080).totc, c.inner);
        EXPECT_EQ(maze::SizeFor(1080, c.pixels).totr, c.inner);
    }
}

TEST(Sizing, EnlargesOnlyAGridWithoutRoomForTheStarts)
{
    struct Case {
        int32_t width;
        int32_t height;
        int32_t totc;
        int32_t totr;
    };
    const Case cases[] = {
        {108, 156, 7, 11},   // 8 lattice squares and 3 walls from column and row 5
        {156, 108, 11, 7},
        {108, 144, 9, 9},    // 7 x 9 leaves as few as 8 starts
        {108, 108, 9, 9},
        {84, 228, 7, 17},    // 5 x 17: a single lattice column of 7 squares
        {84, 300, 5, 23},
        {144, 60, 9, 9},
        {1, 1, 9, 9},
        {0, 1080, 5, 87},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const maze::GridSize size = maze::SizeFor(c.width, c.height);
        EXPECT_EQ(size.totc, c.totc);
        EXPECT_EQ(size.totr, c.totr);
    }
    EXPECT_EQ(maze::LeastStarts({9, 9}), 13);
    EXPECT_EQ(maze::LeastStarts({7, 9}), 8);
    EXPECT_EQ(maze::LeastStarts({5, 23}), 10);
    EXPECT_EQ(maze::LeastStarts({3, 87}), 0);
}

// Across client sizes the grid is the natural one whenever that already
// has room, and otherwise no smaller than it, with room.
TEST(Sizing, EveryGridHasRoomAndOnlyTooSmallOnesGrow)
{
    for (int32_t w = 0; w <= 400; w += 3) {
        for (int32_t h = 0; h <= 400; h += 5) {
            const int32_t c = w / maze::SizingBlock - 3 + (w / maze::SizingBlock) % 2;
            const int32_t r = h / maze::SizingBlock - 3 + (h / maze::SizingBlock) % 2;
            const maze::GridSize size = maze::SizeFor(w, h);
            ASSERT_GE(maze::LeastStarts(size), maze::StartsNeeded) << w << "x" << h;
            ASSERT_EQ(size.totc % 2, 1);
            ASSERT_EQ(size.totr % 2, 1);
            if (c >= maze::MinInner && r >= maze::MinInner && maze::LeastStarts({c, r}) >= maze::StartsNeeded) {
                ASSERT_EQ(size.totc, c) << w << "x" << h;
                ASSERT_EQ(size.totr, r) << w << "x" << h;
            } else {
                ASSERT_GE(size.totc, c) << w << "x" << h;
                ASSERT_GE(size.totr, r) << w << "x" << h;
            }
        }
    }
}

TEST(Layout, IsAnEdgeRingAroundWalls)
{
    Grid grid;
    maze::Layout(grid, {9, 11});
    ASSERT_EQ(grid.Size(), 11 * 13);
    for (int32_t k = 1; k <= grid.Size(); ++k) {
        const int32_t c = grid.ColOf(k);
        const int32_t r = grid.RowOf(k);
        const bool edge = c == 1 || r == 1 || c == grid.W() || r == grid.H();
        ASSERT_EQ(grid.at(k), edge ? maze::Edge : maze::Wall) << c << "," << r;
    }
}

TEST(Carving, CountsOnAFullHdScreenDoNotDependOnTheDraws)
{
    for (uint64_t seed : {1u, 2u, 3u}) {
        const Grid grid = Carved(1920, 1080, seed);
        EXPECT_EQ(grid.totc, 157);
        EXPECT_EQ(grid.totr, 87);
        EXPECT_EQ(grid.Size(), 14151);
        EXPECT_EQ(Count(grid, maze::Space), 6707);
        EXPECT_EQ(Count(grid, maze::Edge), 492);
        EXPECT_EQ(Count(grid, maze::Wall), 6952);
    }
}

// Every odd-odd square open, the rings intact, nothing of the carving
// left, all spaces connected, and as many spaces as a tree over the N
// odd-odd squares has nodes and edges (2N - 1): connected with that count,
// any further opened wall would close a cycle.
TEST(Carving, LeavesASpanningTreeOfPassages)
{
    const std::pair<int32_t, int32_t> sizes[] = {{1920, 1080}, {132, 132}, {156, 132}, {400, 300}, {1, 1}};
    for (auto [w, h] : sizes) {
        for (uint64_t seed = 0; seed < 5; ++seed) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " seed " << seed);
            const Grid grid = Carved(w, h, seed);
            int32_t oddOdd = 0;
            for (int32_t k = 1; k <= grid.Size(); ++k) {
                const int32_t c = grid.ColOf(k);
                const int32_t r = grid.RowOf(k);
                const char16_t ch = grid.at(k);
                if (c == 1 || r == 1 || c == grid.W() || r == grid.H())
                    ASSERT_EQ(ch, maze::Edge);
                else if (c == 2 || r == 2 || c == grid.W() - 1 || r == grid.H() - 1)
                    ASSERT_EQ(ch, maze::Wall);
                else if (c % 2 == 1 && r % 2 == 1) {
                    ASSERT_EQ(ch, maze::Space);
                    ++oddOdd;
                } else if (c % 2 == 0 && r % 2 == 0)
                    ASSERT_EQ(ch, maze::Wall);
                else
                    ASSERT_TRUE(ch == maze::Wall || ch == maze::Space);
            }
            const int32_t spaces = Count(grid, maze::Space);
            EXPECT_EQ(spaces, 2 * oddOdd - 1);
            EXPECT_EQ(Reachable(grid), spaces);
            const int32_t start = grid.CellIndex(3, 3);
            const int32_t open = (grid.at(start + 1) == maze::Space) + (grid.at(grid.CellIndex(3, 4)) == maze::Space);
            EXPECT_EQ(open, 1);
        }
    }
}

TEST(Carving, DrawsFourWayRandomTwiceNMinusTwoTimes)
{
    const std::pair<int32_t, int32_t> sizes[] = {{1920, 1080}, {132, 132}, {7680, 4320}};
    for (auto [w, h] : sizes) {
        Grid grid;
        CountingRandom random(7);
        maze::GenerateMaze(grid, w, h, random);
        const int64_t n = int64_t{(grid.totc - 1) / 2} * ((grid.totr - 1) / 2);
        EXPECT_EQ(random.draws, 2 * n - 2) << w << "x" << h;
    }
}

// The draws decide the maze: a source that always answers 0 carves the
// same maze every time, and it starts by going left from (3, 3), which
// fails, then right.
TEST(Carving, FollowsTheDrawsStepForStep)
{
    class Zero final : public maze::RandomSource {
    public:
        int32_t Random(int32_t) override { return 0; }
    } zero;
    Grid a;
    Grid b;
    maze::GenerateMaze(a, 132, 132, zero);
    maze::GenerateMaze(b, 132, 132, zero);
    EXPECT_EQ(a.Lab, b.Lab);
    // Always trying left first, then right, up, down: the carve runs right
    // along row 3 to the last column, then down; the start opens to (4, 3).
    EXPECT_EQ(a.at(a.CellIndex(4, 3)), maze::Space);
    EXPECT_EQ(a.at(a.CellIndex(3, 4)), maze::Wall);
    for (int32_t c = 3; c <= a.totc; ++c)
        EXPECT_EQ(a.at(a.CellIndex(c, 3)), maze::Space) << c;

    EXPECT_NE(Carved(1920, 1080, 1).Lab, Carved(1920, 1080, 2).Lab);
}

// The same carve written recursively: a square that becomes current draws
// its first direction and tries the four in cyclic order; after each child
// is done it draws afresh, except at the start, where carving ends.
void CarveRecursively(Grid& grid, int32_t c, int32_t r, maze::RandomSource& random, bool start)
{
    static constexpr int32_t step[4][2] = {{-2, 0}, {2, 0}, {0, -2}, {0, 2}};
    for (;;) {
        int32_t d = random.Random(4);
        int tries = 0;
        while (tries < 4 && grid.at(grid.CellIndex(c + step[d][0], r + step[d][1])) != maze::Wall) {
            d = (d + 1) % 4;
            ++tries;
        }
        if (tries == 4)
            return;
        const int32_t nc = c + step[d][0];
        const int32_t nr = r + step[d][1];
        grid.at(grid.CellIndex(nc, nr)) = maze::Space;
        grid.at(grid.CellIndex(c + step[d][0] / 2, r + step[d][1] / 2)) = maze::Space;
        CarveRecursively(grid, nc, nr, random, false);
        if (start)
            return;
    }
}

TEST(Carving, MatchesTheRecursiveCarveDrawForDraw)
{
    const std::pair<int32_t, int32_t> sizes[] = {{132, 132}, {156, 180}, {400, 300}, {1920, 1080}};
    for (auto [w, h] : sizes) {
        for (uint64_t seed = 0; seed < 4; ++seed) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " seed " << seed);
            Grid carved;
            CountingRandom a(seed);
            maze::GenerateMaze(carved, w, h, a);

            Grid expected;
            CountingRandom b(seed);
            maze::Layout(expected, maze::SizeFor(w, h));
            expected.at(expected.CellIndex(3, 3)) = maze::Space;
            CarveRecursively(expected, 3, 3, b, true);

            EXPECT_EQ(carved.Lab, expected.Lab);
            EXPECT_EQ(a.draws, b.draws);
        }
    }
}

TEST(SmallGrids, CarveAndPlaceTenMiceAtEverySizeAroundTheLimit)
{
    for (int32_t w : {1, 59, 60, 83, 84, 107, 108, 131, 132, 143, 144}) {
        for (int32_t h : {1, 60, 84, 132, 144, 156, 228, 300}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h);
            Grid grid;
            CountingRandom random(uint64_t(w) * 1000 + uint64_t(h));
            maze::GenerateMaze(grid, w, h, random);
            EXPECT_GE(grid.totc, maze::MinInner);
            EXPECT_GE(grid.totr, maze::MinInner);
            EXPECT_GE(mice::CountStarts(grid), mice::MouseCount);
            mice::Mice m;
            EXPECT_TRUE(mice::PlaceMice(grid, m, random));
        }
    }
}

// The least number of starts a grid size promises holds for every carve;
// the small sizes are where a carve comes close to it.
TEST(SmallGrids, EveryCarveLeavesAtLeastTheLeastStarts)
{
    for (int32_t totc = 5; totc <= 11; totc += 2) {
        for (int32_t totr = 5; totr <= 23; totr += 2) {
            int32_t fewest = INT32_MAX;
            for (uint64_t seed = 0; seed < 200; ++seed) {
                Grid grid;
                maze::Layout(grid, {totc, totr});
                CountingRandom random(seed);
                maze::Carve(grid, random);
                fewest = std::min(fewest, mice::CountStarts(grid));
            }
            EXPECT_GE(fewest, maze::LeastStarts({totc, totr})) << totc << "x" << totr;
        }
    }
}

TEST(Random, IsUniformEnoughAndRepeatsForASeed)
{
    maze::DefaultRandom a;
    maze::DefaultRandom b;
    a.Seed(42);
    b.Seed(42);
    std::vector<int> histogram(5);
    for (int i = 0; i < 50000; ++i) {
        const int32_t v = a.Random(5);
        ASSERT_EQ(v, b.Random(5));
        ++histogram[static_cast<size_t>(v)];
    }
    for (int h : histogram)
        EXPECT_NEAR(h, 10000, 500);
}

}  // namespace
