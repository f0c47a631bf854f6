// The view's navigation rule on its own: how arrows, zoom requests and the
// cursor change the geometry, and the readout a zoom shows. No window.
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "geometry.h"
#include "geometry_printing.h"
#include "navigation.h"

namespace {

using view::Arrows;
using view::Geometry;
using view::ViewInput;

constexpr Arrows None{};
constexpr Arrows Left{true, false, false, false};
constexpr Arrows Right{false, true, false, false};
constexpr Arrows Up{false, false, true, false};
constexpr Arrows Down{false, false, false, true};
constexpr Arrows LeftUp{true, false, true, false};
constexpr Arrows LeftRight{true, true, false, false};
constexpr Arrows All{true, true, true, true};

ViewInput Input(Arrows arrows, bool in, bool out, view::Point cursor = {0, 0})
{
    return {arrows, in, out, cursor};
}

struct Case {
    const char* name;
    Geometry start;
    ViewInput input;
    Geometry end;
    bool changed;
    std::optional<std::string> readout;
};

void Check(const Case& c)
{
    SCOPED_TRACE(c.name);
    Geometry g = c.start;
    const view::ViewChange change = view::ApplyViewInput(g, c.input);
    EXPECT_EQ(g, c.end);
    EXPECT_EQ(change.changed, c.changed);
    EXPECT_EQ(change.readout, c.readout);
}

// Each arrow moves the maze one square against it; arrows that cancel out
// still ask for a repaint.
TEST(ViewInput, ArrowsPanOneSquareAgainstTheArrow)
{
    const Case cases[] = {
        {"nothing held", {11, 5, 7}, Input(None, false, false), {11, 5, 7}, false, std::nullopt},
        {"left", {11, 5, 7}, Input(Left, false, false), {11, 16, 7}, true, std::nullopt},
        {"right", {11, 5, 7}, Input(Right, false, false), {11, -6, 7}, true, std::nullopt},
        {"up", {13, 5, 7}, Input(Up, false, false), {13, 5, 20}, true, std::nullopt},
        {"down", {13, 5, 7}, Input(Down, false, false), {13, 5, -6}, true, std::nullopt},
        {"left and up", {11, 0, 0}, Input(LeftUp, false, false), {11, 11, 11}, true, std::nullopt},
        {"left and right", {11, 5, 7}, Input(LeftRight, false, false), {11, 5, 7}, true, std::nullopt},
        {"all four", {101, 5, 7}, Input(All, false, false), {101, 5, 7}, true, std::nullopt},
    };
    for (const Case& c : cases)
        Check(c);
}

// The zoom reads the column and row boundaries nearest the pixel after the
// cursor (after this call's pan), reports them, and shifts the origin by
// 2c - 1 and 2r - 1 while the squares grow or shrink by two pixels.
TEST(ViewInput, ZoomShowsTheReadoutAndShiftsTheOrigin)
{
    const Case cases[] = {
        {"in", {11, 5, 7}, Input(None, true, false, {600, 400}), {13, -102, -64}, true, "c=54 / r=36"},
        {"in left of and above the grid", {11, 500, 300}, Input(None, true, false, {10, 20}), {13, 589, 351}, true,
         "c=-44 / r=-25"},
        {"out", {15, -40, -30}, Input(None, false, true, {1000, 700}), {13, 97, 67}, true, "c=69 / r=49"},
        {"in after this call's pan", {11, 0, 0}, Input(Left, true, false, {110, 55}), {13, -6, -9}, true,
         "c=9 / r=5"},
        {"in from the cursor's pixel 0", {11, 0, 0}, Input(None, true, false, {0, 0}), {13, 1, 1}, true, "c=0 / r=0"},
        {"out at a negative cell", {11, 0, 0}, Input(None, false, true, {-60, -60}), {9, -11, -11}, true,
         "c=-5 / r=-5"},
    };
    for (const Case& c : cases)
        Check(c);
}

// Zooming in is allowed below 100 and out above 10; at a bound a request
// changes nothing and reads no cell. Asked both ways, zoom in wins while it
// is allowed, so holding both alternates between 101 and 99.
TEST(ViewInput, ZoomBoundsAndZoomInWins)
{
    const view::Point at{400, 300};
    const Case cases[] = {
        {"in from 99", {99, -300, -200}, Input(None, true, false, at), {101, -313, -209}, true, "c=7 / r=5"},
        {"in at 101", {101, -300, -200}, Input(None, true, false, at), {101, -300, -200}, false, std::nullopt},
        {"in at 100", {100, 0, 0}, Input(None, true, false, at), {100, 0, 0}, false, std::nullopt},
        {"out from 11", {11, -300, -200}, Input(None, false, true, at), {9, -173, -109}, true, "c=64 / r=46"},
        {"out at 9", {9, -300, -200}, Input(None, false, true, at), {9, -300, -200}, false, std::nullopt},
        {"out at 10", {10, 0, 0}, Input(None, false, true, at), {10, 0, 0}, false, std::nullopt},
        {"both below 100", {97, 0, 0}, Input(None, true, true, at), {99, -7, -5}, true, "c=4 / r=3"},
        {"both at 101", {101, 0, 0}, Input(None, true, true, at), {99, 7, 5}, true, "c=4 / r=3"},
        {"both at 9", {9, 0, 0}, Input(None, true, true, at), {11, -89, -65}, true, "c=45 / r=33"},
        {"in at 101 with an arrow", {101, 0, 0}, Input(Left, true, false, at), {101, 101, 0}, true, std::nullopt},
    };
    for (const Case& c : cases)
        Check(c);
}

// The bounds lie around the square the intro ended at: one step out and
// forty-five in, whatever its size.
TEST(ViewInput, ZoomBoundsFollowTheSquare)
{
    const struct {
        int32_t square;
        int32_t smallest;
        int32_t largest;
    } cases[] = {{3, 1, 93}, {11, 9, 101}, {16, 14, 106}, {64, 62, 154}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.square);
        for (const bool in : {true, false}) {
            Geometry g{in ? c.largest - view::ZoomStep : c.square, 0, 0};
            ViewInput input = Input(None, in, !in, {100, 100});
            input.square = c.square;
            EXPECT_TRUE(view::ApplyViewInput(g, input).changed);
            EXPECT_EQ(g.blocksize, in ? c.largest : c.smallest);
            EXPECT_FALSE(view::ApplyViewInput(g, input).changed);
            EXPECT_EQ(g.blocksize, in ? c.largest : c.smallest);
        }
    }
}

// Growing the squares by two moves the boundary after column c by 2c
// pixels; the origin's shift of 2c - 1 leaves it one pixel right of where
// it was on a zoom in, one pixel left on a zoom out, and likewise for rows.
TEST(ViewInput, ZoomKeepsTheBoundaryNextToTheCursorWithinAPixel)
{
    // Even sizes too, as a square chosen even keeps them: a pixel half-way
    // between two boundaries still has one within half a square.
    const Geometry starts[] = {{11, 17, -3}, {25, -640, 210}, {99, -5000, -2000}, {41, 900, 600}, {13, 0, 0},
                               {16, 7, -9}, {22, -300, 44}, {64, 0, 32}};
    const view::Point cursors[] = {{0, 0}, {517, 333}, {960, 540}, {1919, 1079}, {1234, 5}, {-50, 7000}};
    for (const bool in : {true, false}) {
        for (const Geometry& start : starts) {
            for (const view::Point& cursor : cursors) {
                SCOPED_TRACE(testing::Message() << (in ? "in" : "out") << " from " << start << " at (" << cursor.x
                                                << ", " << cursor.y << ")");
                Geometry g = start;
                const view::ViewChange change = view::ApplyViewInput(g, Input(None, in, !in, cursor));
                ASSERT_EQ(g.blocksize, start.blocksize + (in ? view::ZoomStep : -view::ZoomStep));

                const view::Cell cell = view::CellUnder(start, cursor.x, cursor.y);
                EXPECT_EQ(change.readout, view::Readout(cell));
                const int32_t oldX = start.offsetx + cell.c * start.blocksize;
                const int32_t oldY = start.offsety + cell.r * start.blocksize;
                // The readout names the boundaries nearest to the pixel after the cursor.
                EXPECT_LE(2 * std::abs(oldX - (cursor.x + 1)), start.blocksize);
                EXPECT_LE(2 * std::abs(oldY - (cursor.y + 1)), start.blocksize);
                const int32_t moved = in ? 1 : -1;
                EXPECT_EQ(g.offsetx + cell.c * g.blocksize, oldX + moved);
                EXPECT_EQ(g.offsety + cell.r * g.blocksize, oldY + moved);
            }
        }
    }
}

// The origin's shift 2c - 1 equals its real-arithmetic form
// Round(c / n * (2 * n)) - 1, n being the grid's width or height, for any
// cell a screen can show.
TEST(ViewInput, ShiftMatchesTheRealArithmeticForm)
{
    for (const int32_t n : {11, 89, 159, 1001}) {
        for (int32_t x = -4000; x <= 9000; x += 37) {
            SCOPED_TRACE(testing::Message() << "n " << n << ", cursor " << x);
            const Geometry start{11, 3, 3};
            const view::Cell cell = view::CellUnder(start, x, x);
            const double detour = std::nearbyint(double(cell.c) / n * (2.0 * n)) - 1;
            Geometry g = start;
            view::ApplyViewInput(g, Input(None, true, false, {x, x}));
            EXPECT_EQ(start.offsetx - g.offsetx, static_cast<int32_t>(detour));
        }
    }
}

// A view moved as far as 32-bit offsets go (an arrow held for days) stops
// at 2^30 pixels either way, where no square can be on a surface, instead
// of overflowing; from there it comes back a square at a time.
TEST(ViewInput, OffsetsStopFarOutInsteadOfOverflowing)
{
    constexpr int32_t Far = int32_t{1} << 30;
    constexpr int32_t Max = INT32_MAX;
    constexpr int32_t Min = INT32_MIN;
    const Case cases[] = {
        {"left at the far right", {101, Max - 50, 7}, Input(Left, false, false), {101, Far, 7}, true, std::nullopt},
        {"right at the far left", {101, Min + 50, 7}, Input(Right, false, false), {101, -Far, 7}, true, std::nullopt},
        {"up at the bottom", {101, 7, Max}, Input(Up, false, false), {101, 7, Far}, true, std::nullopt},
        {"down at the top", {101, 7, Min}, Input(Down, false, false), {101, 7, -Far}, true, std::nullopt},
        {"at the limits", {11, Far, Far}, Input(LeftUp, false, false), {11, Far, Far}, true, std::nullopt},
        {"back from the limit", {11, Far, -Far}, Input(Right, false, false), {11, Far - 11, -Far}, true, std::nullopt},
        {"zoom in far left", {11, -Far, 0}, Input(None, true, false), {13, -Far, 1}, true, "c=97612893 / r=0"},
        {"zoom in far down", {11, 0, Far}, Input(None, true, false), {13, 1, Far}, true, "c=0 / r=-97612893"},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST(ViewInput, ReadoutIsColumnThenRowWithSigns)
{
    EXPECT_EQ(view::Readout({57, 31}), "c=57 / r=31");
    EXPECT_EQ(view::Readout({-3, 0}), "c=-3 / r=0");
}

}  // namespace
