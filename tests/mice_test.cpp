#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "grid.h"
#include "mice.h"
#include "random.h"

namespace {

using maze::Grid;
using mice::Mice;

// A grid from its rows, edge ring included.
Grid FromRows(std::initializer_list<std::u16string_view> rows)
{
    Grid grid;
    grid.totc = static_cast<int32_t>(rows.begin()->size()) - 2;
    grid.totr = static_cast<int32_t>(rows.size()) - 2;
    for (auto row : rows)
        grid.Lab += row;
    return grid;
}

// Answers from a script, then from a seeded generator; records every n it
// was asked for.
class ScriptedRandom final : public maze::RandomSource {
public:
    explicit ScriptedRandom(std::deque<int32_t> answers) : answers_(std::move(answers)) {}
    int32_t Random(int32_t n) override
    {
        asked.push_back(n);
        if (answers_.empty())
            return fallback_.Random(n);
        const int32_t v = answers_.front();
        answers_.pop_front();
        return v;
    }
    std::vector<int32_t> asked;

private:
    std::deque<int32_t> answers_;
    maze::DefaultRandom fallback_;
};

// A corridor with a dead end on the right and a side branch going up.
//   columns 1..9, rows 1..7
const std::initializer_list<std::u16string_view> Corridor = {
    u"EEEEEEEEE",
    u"E#######E",
    u"E#######E",
    u"E#     #E",   // row 4: (3,4)..(7,4)
    u"E#######E",
    u"E#######E",
    u"EEEEEEEEE",
};

struct Move {
    int n;
    bool head;
    int32_t pos;
};

// Runs one step and records the paint calls with the square painted.
std::vector<Move> StepOnce(Grid& grid, Mice& m, bool* finished = nullptr)
{
    std::vector<Move> moves;
    const bool done = mice::Step(grid, m, [&](int n, bool head) { moves.push_back({n, head, m.Mouse(n).pos}); });
    if (finished)
        *finished = done;
    return moves;
}

// Only mouse 1 moves: the others wait for ever (a countdown of 0 only
// reaches 0 again after 256 ticks).
Mice OneMouse(const Grid& grid, int32_t column, int32_t row, int8_t dir)
{
    Mice m;
    for (auto& t : m.Topi)
        t = {0, 200, 200, grid.CellIndex(column, row), 0x6100};
    m.Mouse(1) = {dir, 1, 1, grid.CellIndex(column, row), 0x7000};
    m.dariempire = maze::CountSpaces(grid);
    return m;
}

TEST(MouseStep, LeavesADeadEndTheWayItCame)
{
    Grid grid = FromRows(Corridor);
    // Heading east into the dead end at (7, 4): north, east and south are
    // walls, so it turns back west.
    Mice m = OneMouse(grid, 7, 4, 0);
    const auto moves = StepOnce(grid, m);
    EXPECT_EQ(m.Mouse(1).dir, 2);
    EXPECT_EQ(m.Mouse(1).pos, grid.CellIndex(6, 4));
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].pos, grid.CellIndex(7, 4));
    EXPECT_FALSE(moves[0].head);
    EXPECT_EQ(moves[1].pos, grid.CellIndex(6, 4));
    EXPECT_TRUE(moves[1].head);
}

// Headings count counter-clockwise from east (0 east, 1 north, 2 west,
// 3 south), unlike the carver's left, right, up, down. A mouse heading h
// tries h + 1 (its left), h, h - 1, then h + 2.
TEST(MouseStep, FollowsTheLeftHandWall)
{
    // An open 3 x 3 room around (5, 4); walls elsewhere.
    const std::initializer_list<std::u16string_view> room = {
        u"EEEEEEEEE",
        u"E#######E",
        u"E##   ##E",
        u"E##   ##E",
        u"E##   ##E",
        u"E#######E",
        u"EEEEEEEEE",
    };
    struct Case {
        int8_t dir;           // heading before the move
        int32_t column, row;  // where it stands
        int8_t expectDir;
        int32_t expectColumn, expectRow;
    };
    const Case cases[] = {
        {0, 5, 4, 1, 5, 3},   // east: left is north
        {1, 5, 4, 2, 4, 4},   // north: left is west
        {2, 5, 4, 3, 5, 5},   // west: left is south
        {3, 5, 4, 0, 6, 4},   // south: left is east
        {0, 5, 3, 0, 6, 3},   // east along the top wall: straight on
        {0, 6, 3, 3, 6, 4},   // east into the top-right corner: right turn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dir " << int(c.dir) << " at " << c.column << "," << c.row);
        Grid grid = FromRows(room);
        Mice m = OneMouse(grid, c.column, c.row, c.dir);
        StepOnce(grid, m);
        EXPECT_EQ(m.Mouse(1).dir, c.expectDir);
        EXPECT_EQ(m.Mouse(1).pos, grid.CellIndex(c.expectColumn, c.expectRow));
    }
}

TEST(MouseStep, EachMouseMovesEverySpeedTicksStartingOnTickSpeed)
{
    Grid grid = FromRows(Corridor);
    Mice m;
    for (int n = 1; n <= mice::MouseCount; ++n) {
        const auto speed = static_cast<uint8_t>(1 + (n - 1) % mice::MaxSpeed);
        m.Mouse(n) = {0, speed, speed, grid.CellIndex(3 + (n - 1) % 5, 4), 0x6100};
    }
    m.dariempire = maze::CountSpaces(grid);
    std::vector<std::vector<int>> movedOn(mice::MouseCount + 1);
    for (int tick = 1; tick <= 10; ++tick)
        for (const Move& mv : StepOnce(grid, m))
            if (mv.head)
                movedOn[static_cast<size_t>(mv.n)].push_back(tick);
    EXPECT_EQ(movedOn[1], (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(movedOn[2], (std::vector<int>{2, 4, 6, 8, 10}));
    EXPECT_EQ(movedOn[5], (std::vector<int>{5, 10}));
    EXPECT_EQ(movedOn[10], (std::vector<int>{5, 10}));
}

TEST(MouseStep, RemarksAnotherMousesSquareWithoutCountingItAgain)
{
    Grid grid = FromRows(Corridor);
    Mice m = OneMouse(grid, 5, 4, 0);
    const int32_t square = grid.CellIndex(5, 4);
    grid.at(square) = char16_t{3};
    m.dariempire = maze::CountSpaces(grid);
    const int32_t before = m.dariempire;
    StepOnce(grid, m);
    EXPECT_EQ(grid.at(square), char16_t{1});
    EXPECT_EQ(m.dariempire, before);

    // Leaving an unmarked square counts it once.
    StepOnce(grid, m);
    EXPECT_EQ(m.dariempire, before - 1);
}

TEST(PlaceMice, DrawsColourSpeedColumnRowAndRetriesWallsAndTakenSquares)
{
    Grid grid = FromRows(Corridor);   // totc 7, totr 5: starts in columns 5..7, rows 5
    // Row 5 is all walls in Corridor; open a few starts there.
    grid.at(grid.CellIndex(5, 5)) = maze::Space;
    grid.at(grid.CellIndex(6, 5)) = maze::Space;
    grid.at(grid.CellIndex(7, 5)) = maze::Space;
    EXPECT_LT(mice::CountStarts(grid), mice::MouseCount);
    Mice unchanged;
    ScriptedRandom none({});
    EXPECT_FALSE(mice::PlaceMice(grid, unchanged, none));
    EXPECT_TRUE(none.asked.empty());

    // A 9 x 9 grid of open squares from column and row 5 on.
    Grid open;
    maze::Layout(open, {11, 11});
    for (int32_t r = 5; r <= 11; ++r)
        for (int32_t c = 5; c <= 11; ++c)
            open.at(open.CellIndex(c, r)) = maze::Space;
    open.at(open.CellIndex(5, 5)) = maze::Wall;
    // Mouse 1: colour 0, speed 4, first attempt hits the wall at (5, 5),
    // second lands on (6, 5). Mouse 2: colour 24999, speed 0, first attempt
    // hits mouse 1's square, then (11, 11).
    ScriptedRandom random({0, 4, 0, 0, 1, 0, 24999, 0, 1, 0, 6, 6});
    Mice m;
    ASSERT_TRUE(mice::PlaceMice(open, m, random));
    const std::vector<int32_t> firstTwo(random.asked.begin(), random.asked.begin() + 12);
    EXPECT_EQ(firstTwo, (std::vector<int32_t>{25000, 5, 7, 7, 7, 7, 25000, 5, 7, 7, 7, 7}));
    EXPECT_EQ(m.Mouse(1).color, 25000);
    EXPECT_EQ(m.Mouse(1).speed, 5);
    EXPECT_EQ(m.Mouse(1).wait, 5);
    EXPECT_EQ(m.Mouse(1).dir, 0);
    EXPECT_EQ(m.Mouse(1).pos, open.CellIndex(6, 5));
    EXPECT_EQ(m.Mouse(2).color, 49999);
    EXPECT_EQ(m.Mouse(2).speed, 1);
    EXPECT_EQ(m.Mouse(2).pos, open.CellIndex(11, 11));
    EXPECT_EQ(m.dariempire, maze::CountSpaces(open));
}

TEST(PlaceMice, GivesDistinctPassageStartsOnCarvedGrids)
{
    for (uint64_t seed = 0; seed < 20; ++seed) {
        maze::DefaultRandom random;
        random.Seed(seed);
        Grid grid;
        maze::GenerateMaze(grid, seed % 2 ? 1920 : 1, seed % 2 ? 1080 : 1, random);
        Mice m;
        ASSERT_TRUE(mice::PlaceMice(grid, m, random));
        for (int n = 1; n <= mice::MouseCount; ++n) {
            const mice::TTopo& t = m.Mouse(n);
            EXPECT_NE(grid.at(t.pos), maze::Wall);
            EXPECT_GE(grid.ColOf(t.pos), mice::FirstStart);
            EXPECT_GE(grid.RowOf(t.pos), mice::FirstStart);
            EXPECT_GE(t.color, 0x61A8);
            EXPECT_LE(t.color, 0xC34F);
            EXPECT_GE(t.speed, 1);
            EXPECT_LE(t.speed, 5);
            for (int o = 1; o < n; ++o)
                EXPECT_NE(m.Mouse(o).pos, t.pos);
        }
    }
}

// A whole run on the 157 x 87 grid of a 1920 x 1080 screen ends with every
// passage square marked; the count of unmarked squares never goes wrong.
TEST(Run, EndsWithEveryPassageMarked)
{
    maze::DefaultRandom random;
    random.Seed(2024);
    Grid grid;
    maze::GenerateMaze(grid, 1920, 1080, random);
    Mice m;
    ASSERT_TRUE(mice::PlaceMice(grid, m, random));
    EXPECT_EQ(m.dariempire, 6707);
    int64_t steps = 0;
    bool finished = false;
    while (!finished && steps < 10'000'000) {
        finished = mice::Step(grid, m, [](int, bool) {});
        ++steps;
    }
    ASSERT_TRUE(finished);
    EXPECT_EQ(m.dariempire, 0);
    EXPECT_EQ(maze::CountSpaces(grid), 0);
    for (char16_t ch : grid.Lab)
        ASSERT_TRUE(ch == maze::Edge || ch == maze::Wall || (ch >= 1 && ch <= mice::MouseCount));
}

}  // namespace
