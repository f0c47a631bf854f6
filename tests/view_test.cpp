#include <chrono>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "colours.h"
#include "geometry.h"
#include "grid.h"
#include "mice.h"
#include "random.h"
#include "surface.h"

namespace {

using maze::Grid;

constexpr view::Pixel Rgb(uint32_t r, uint32_t g, uint32_t b)
{
    return 0xFF000000u | r << 16 | g << 8 | b;
}

TEST(CentredOffset, MatchesTheIntroFramesOfAFullHdScreen)
{
    struct Case {
        int32_t extent, squares, blocksize, offset;
    };
    const Case cases[] = {
        {1920, 159, 30, -1425}, {1920, 159, 29, -1345}, {1920, 159, 11, 85},
        {1080, 89, 30, -795},   {1080, 89, 29, -751},   {1080, 89, 11, 51},
        // Exact quotients: a half goes to the even neighbour.
        {22, 1, 11, 6}, {22, 3, 11, -6}, {33, 2, 11, 6}, {33, 4, 11, -6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.extent << " / " << c.blocksize);
        EXPECT_EQ(view::CentredOffset(c.extent, c.squares, c.blocksize), c.offset);
    }
}

// Where long double carries a 64-bit mantissa, the offset of a grid sized
// for the extent can be evaluated literally (the product is then exact);
// the portable computation must agree with it, half-way cases included.
TEST(CentredOffset, AgreesWithTheExtendedPrecisionExpression)
{
    if constexpr (std::numeric_limits<long double>::digits != 64) {
        GTEST_SKIP() << "long double is not the 80-bit format here";
    } else {
        int halves = 0;
        for (int32_t extent = 132; extent <= 8000; extent += 3) {
            const int32_t squares = maze::SizeFor(extent, extent).totc + 2;
            for (int32_t b = view::IntroLastBlock; b <= view::IntroFirstBlock; ++b) {
                const double q = static_cast<double>(extent) / b;
                const long double literal = (static_cast<long double>(q) - squares) / 2 * b;
                const auto expected = static_cast<int32_t>(std::nearbyintl(literal));
                halves += (extent - squares * b) % 2 != 0;
                ASSERT_EQ(view::CentredOffset(extent, squares, b), expected) << extent << " " << squares << " " << b;
            }
        }
        EXPECT_GT(halves, 10000);
    }
}

TEST(OnSurface, BoundsAreInclusive)
{
    struct Case {
        int32_t x, y;
        bool on;
    };
    const int32_t b = 11, w = 100, h = 50;
    const Case cases[] = {
        {-b, 0, true}, {-b - 1, 0, false}, {w, 0, true}, {w + 1, 0, false},
        {0, -b, true}, {0, -b - 1, false}, {0, h, true}, {0, h + 1, false},
        {w, h, true},  {-b, -b, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(view::OnSurface(c.x, c.y, b, w, h), c.on) << c.x << "," << c.y;
}

// The passing columns and rows select exactly the squares OnSurface
// accepts, for grids cut on every side, just inside or outside each bound,
// and for surfaces with no pixels.
TEST(PassingSquares, SelectsWhatOnSurfaceAccepts)
{
    Grid grid;
    maze::Layout(grid, {7, 5});
    const view::Size surfaces[] = {{0, 0}, {1, 1}, {100, 50}, {50, 100}, {40, 1000}};
    for (const int32_t b : {1, 9, 11, 30}) {
        for (const view::Size size : surfaces) {
            const auto offsets = [&](int32_t squares, int32_t extent) {
                std::vector<int32_t> o;
                for (const int32_t edge : {-squares * b, -b, 0, extent, extent - squares * b, extent / 2})
                    for (const int32_t d : {-b - 1, -1, 0, 1, b - 1})
                        o.push_back(edge + d);
                o.push_back(-1'000'000);
                o.push_back(1'000'000);
                return o;
            };
            for (const int32_t ox : offsets(grid.W(), size.width)) {
                for (const int32_t oy : offsets(grid.H(), size.height)) {
                    const view::Geometry v{b, ox, oy};
                    const view::Passing passing = view::PassingSquares(grid, v, size.width, size.height);
                    bool any = false;
                    for (int32_t k = 1; k <= grid.Size(); ++k) {
                        const view::Point p = view::SquareAt(grid, v, k);
                        const bool on = view::OnSurface(p.x, p.y, b, size.width, size.height);
                        any = any || on;
                        ASSERT_EQ(passing.columns.Holds(grid.ColOf(k)) && passing.rows.Holds(grid.RowOf(k)), on)
                            << "b" << b << " " << size.width << "x" << size.height << " @" << ox << "," << oy
                            << " k " << k;
                    }
                    ASSERT_EQ(passing.Empty(), !any);
                }
            }
        }
    }
    EXPECT_TRUE(view::PassingSquares(grid, {0, 0, 0}, 100, 100).Empty());
}

// The picture square-by-square painting gives: a white bitmap once any
// square passes the on-surface test, each passing square filled in index
// order, or no bitmap at all.
view::Bitmap Reference(const Grid& grid, const view::Geometry& v, const mice::Mice& m, view::Size size, bool* any)
{
    view::Bitmap image(size, view::ToRgb(view::SpaceColour));
    const view::ColourTable colour(m);
    *any = false;
    for (int32_t k = 1; k <= grid.Size(); ++k) {
        const view::Point p = view::SquareAt(grid, v, k);
        if (!view::OnSurface(p.x, p.y, v.blocksize, size.width, size.height))
            continue;
        *any = true;
        image.FillRect({p.x, p.y, v.blocksize, v.blocksize}, colour(grid.at(k)));
    }
    return image;
}

struct Scene {
    Grid grid;
    mice::Mice mice;
};

Scene MarkedScene(int32_t width, int32_t height)
{
    Scene s;
    maze::DefaultRandom random;
    random.Seed(11);
    maze::GenerateMaze(s.grid, width, height, random);
    EXPECT_TRUE(mice::PlaceMice(s.grid, s.mice, random));
    for (int i = 0; i < 300; ++i)
        mice::Step(s.grid, s.mice, [](int, bool) {});
    return s;
}

// Whether the surface holds exactly the reference picture, or no bitmap
// where the reference has none.
testing::AssertionResult PaintsAsReference(const view::Surface& surface, const Scene& scene, const view::Geometry& v)
{
    bool any = false;
    const view::Bitmap expected = Reference(scene.grid, v, scene.mice, surface.DeviceSize(), &any);
    if (surface.HasBitmap() != any)
        return testing::AssertionFailure() << (any ? "no bitmap" : "a bitmap where no square passes");
    if (!any)
        return testing::AssertionSuccess();
    const view::Bitmap& image = surface.GetBitmap();
    if (image.GetSize() != expected.GetSize())
        return testing::AssertionFailure() << "bitmap " << image.Width() << "x" << image.Height();
    for (int32_t y = 0; y < expected.Height(); ++y)
        for (int32_t x = 0; x < expected.Width(); ++x)
            if (image.At(x, y) != expected.At(x, y))
                return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex
                                                   << image.At(x, y) << ", not " << expected.At(x, y);
    return testing::AssertionSuccess();
}

TEST(DrawMaze, PaintsExactlyWhatSquareBySquarePaintingGives)
{
    Scene scene = MarkedScene(400, 300);
    view::Surface surface;
    struct Case {
        int32_t w, h, blocksize, offsetx, offsety;
    };
    const Case cases[] = {
        {400, 300, 11, 9, 12},          // centred-ish, whole grid inside
        {400, 300, 30, -100, -77},      // cut on the left and top
        {401, 299, 101, 250, 200},      // cut on the right and bottom
        {400, 300, 9, -11 * 9, 0},      // first column exactly off, next ones on
        {123, 77, 13, -5, -6},          // grid larger than the surface
        {50, 40, 11, 50, 40},           // only the corner square passes, off-surface
        {400, 300, 9, -9, -9},          // first column and row passing, off-surface
        {1, 1, 11, 0, -5},              // a single pixel
        {400, 300, 1, 0, 0},            // one pixel a square, white right and below
        {400, 300, 2, -7, 280},         // a few pixel rows at the bottom
        {397, 300, 3, 396, -1},         // one pixel column at the right
        {400, 300, 4, 3, 5},            // squares of exactly one group of four
        {401, 300, 16, -15, -16},       // first column one pixel wide
        {402, 300, 17, 2, 0},           // five groups, the last one pixel wide
        {403, 300, 35, -20, 7},         // past the fixed group counts
        {50, 40, 200, -150, -170},      // one square over the whole surface
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " b" << c.blocksize << " @" << c.offsetx << ","
                                        << c.offsety);
        surface.SetSize({c.w, c.h});
        const view::Geometry v{c.blocksize, c.offsetx, c.offsety};
        view::DrawMaze(surface, scene.grid, v, scene.mice);
        ASSERT_TRUE(surface.HasBitmap());
        EXPECT_TRUE(PaintsAsReference(surface, scene, v));
    }
}

// Every way the grid's left and right edges can meet the surface's, for
// block sizes on both sides of each change in how a square's groups are
// written (one group, fixed counts up to eight, runs of eight and a rest):
// a square's last group ending just before, at or past the row's end,
// squares cut at either end, grids narrower and wider than the surface.
// One surface serves every view of a size, so a pixel left over from the
// view before shows too; a fresh one for each size has a bitmap of just
// that size, so that a write past its end shows under AddressSanitizer.
TEST(DrawMaze, MatchesTheReferenceAcrossEdgesAndBlockSizes)
{
    const Scene scene = MarkedScene(120, 80);
    const int32_t columns = scene.grid.W();
    const int32_t rows = scene.grid.H();
    const view::Size surfaces[] = {{1, 1}, {3, 2}, {37, 9}, {64, 33}, {101, 57}};
    for (const int32_t b : {1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 16, 17, 21, 26, 29, 32, 33, 38, 64, 65}) {
        for (const view::Size size : surfaces) {
            view::Surface surface;
            surface.SetSize(size);
            std::vector<int32_t> across{-1'000'000, 1'000'000};
            for (const int32_t edge : {-columns * b, -b, 0, size.width, size.width - columns * b, size.width - b})
                for (const int32_t d : {-b - 1, -3, -2, -1, 0, 1, 2, 3, b - 1})
                    across.push_back(edge + d);
            const int32_t down[] = {-rows * b, -b, -1, 0, 3, size.height - 1, size.height};
            for (const int32_t ox : across) {
                for (const int32_t oy : down) {
                    const view::Geometry v{b, ox, oy};
                    view::DrawMaze(surface, scene.grid, v, scene.mice);
                    ASSERT_TRUE(PaintsAsReference(surface, scene, v))
                        << "b" << b << " " << size.width << "x" << size.height << " @" << ox << "," << oy;
                }
            }
        }
    }
}

TEST(DrawMaze, LeavesNoBitmapWhenNoSquarePasses)
{
    Scene scene = MarkedScene(200, 200);
    view::Surface surface;
    surface.SetSize({200, 200});
    const int32_t b = 11;
    const int32_t gridWidth = scene.grid.W() * b;
    const view::Geometry cases[] = {
        {b, 201, 0},                     // right of the surface
        {b, -gridWidth - 1, 0},          // last column one pixel beyond -blocksize
        {b, 0, -scene.grid.H() * b - 1},
    };
    for (const view::Geometry& v : cases) {
        view::DrawMaze(surface, scene.grid, {b, 0, 0}, scene.mice);
        ASSERT_TRUE(surface.HasBitmap());
        view::DrawMaze(surface, scene.grid, v, scene.mice);
        EXPECT_FALSE(surface.HasBitmap()) << v.offsetx << "," << v.offsety;
    }
    // One pixel closer and the last column passes, entirely off the
    // surface: a white bitmap.
    view::DrawMaze(surface, scene.grid, {b, -gridWidth, 0}, scene.mice);
    ASSERT_TRUE(surface.HasBitmap());
    EXPECT_EQ(surface.GetBitmap().At(0, 0), Rgb(255, 255, 255));
}

TEST(Colours, FollowTheGridCharacterAndTheMouseTrail)
{
    mice::Mice m;
    for (int n = 1; n <= mice::MouseCount; ++n)
        m.Mouse(n).color = 0x00A000 + n;   // red n, green 0xA0
    const view::ColourTable colour(m);
    EXPECT_EQ(colour(u'E'), Rgb(0, 0, 255));
    EXPECT_EQ(colour(u'#'), Rgb(0, 0, 0));
    EXPECT_EQ(colour(u' '), Rgb(255, 255, 255));
    EXPECT_EQ(colour(char16_t{3}), Rgb(3, 0xA0, 0));
    EXPECT_EQ(colour(char16_t{10}), Rgb(10, 0xA0, 0));
    EXPECT_EQ(colour(char16_t{11}), Rgb(255, 255, 255));
    EXPECT_EQ(colour(char16_t{0x4E00}), Rgb(255, 255, 255));
    EXPECT_EQ(view::ToRgb(view::HeadColour), Rgb(255, 0, 0));
}

TEST(DrawMouse, FillsOneSquareOnTheBitmapItCreatesIfNeeded)
{
    Scene scene = MarkedScene(200, 200);
    view::Surface surface;
    surface.SetSize({60, 50});
    const view::Geometry v{11, 0, 0};
    const mice::TTopo& mouse = scene.mice.Mouse(4);
    const view::Point p = view::SquareAt(scene.grid, v, mouse.pos);
    view::Geometry at{11, -p.x + 20, -p.y + 10};   // the mouse's square at (20, 10)

    view::DrawMouse(surface, scene.grid, at, scene.mice, 4, true);
    ASSERT_TRUE(surface.HasBitmap());
    const view::Bitmap& image = surface.GetBitmap();
    EXPECT_EQ(image.At(20, 10), Rgb(255, 0, 0));
    EXPECT_EQ(image.At(30, 20), Rgb(255, 0, 0));
    EXPECT_EQ(image.At(31, 20), Rgb(255, 255, 255));
    EXPECT_EQ(image.At(19, 10), Rgb(255, 255, 255));

    view::DrawMouse(surface, scene.grid, at, scene.mice, 4, false);
    EXPECT_EQ(surface.GetBitmap().At(25, 15), view::ToRgb(mouse.color));

    // Off the surface: nothing is painted, no bitmap is made.
    surface.Clear();
    at.offsetx += 60 + 1 - 20;
    view::DrawMouse(surface, scene.grid, at, scene.mice, 4, true);
    EXPECT_FALSE(surface.HasBitmap());
}

TEST(PageFlip, DrawsIntoTheHiddenSurfaceAndShowsIt)
{
    view::Surface image1;
    view::Surface image2;
    image1.SetVisible(true);
    image2.SetVisible(false);
    for (int flip = 1; flip <= 20; ++flip) {
        view::Surface* drawn = nullptr;
        const bool image2WasHidden = !image2.Visible();
        view::PageFlip(image1, image2, [&](view::Surface& s) { drawn = &s; });
        EXPECT_EQ(drawn, image2WasHidden ? &image2 : &image1);
        EXPECT_NE(image1.Visible(), image2.Visible());
        EXPECT_TRUE(drawn->Visible());
    }
    EXPECT_TRUE(image1.Visible());
}

// Squares filled on a visible surface wait, in order, to be shown; a
// hidden surface, which is shown whole when it becomes visible, keeps none.
TEST(Surface, KeepsTheSquaresFilledWhileVisible)
{
    view::Surface surface;
    surface.SetSize({60, 50});
    surface.SetVisible(true);
    EXPECT_TRUE(surface.FillRect({11, 0, 11, 11}, Rgb(255, 0, 0)));
    EXPECT_TRUE(surface.FillRect({55, 44, 11, 11}, Rgb(0, 0, 0)));    // cut by the edge
    EXPECT_FALSE(surface.FillRect({60, 0, 11, 11}, Rgb(0, 0, 0)));    // off the bitmap
    ASSERT_EQ(surface.Pending().size(), 2u);
    EXPECT_EQ(surface.Pending()[0].rect, (view::Rect{11, 0, 11, 11}));
    EXPECT_EQ(surface.Pending()[1].rect, (view::Rect{55, 44, 5, 6}));
    EXPECT_EQ(surface.Pending()[1].rgb, Rgb(0, 0, 0));
    EXPECT_EQ(surface.GetBitmap().At(12, 1), Rgb(255, 0, 0));

    surface.SetVisible(false);
    EXPECT_TRUE(surface.Pending().empty());
    surface.FillRect({0, 0, 11, 11}, Rgb(0, 0, 0));
    EXPECT_TRUE(surface.Pending().empty());
}

}  // namespace
