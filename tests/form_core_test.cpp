// The form's rules on the in-memory front end: no toolkit, events fed in
// order, the clock advanced by the test.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Unit1.h"
#include "colours.h"
#include "memory_platform.h"
#include "navigation.h"

namespace {

using namespace std::chrono_literals;
using form::Key;

constexpr view::Size FullHd{1920, 1080};

// A form whose maze is shown and whose mice are placed, driven by hand:
// its timers are off, so every step is the test's.
struct Shown {
    MemoryPlatform platform;
    maze::DefaultRandom random{7};
    TForm1 form{platform, &random};

    explicit Shown(view::Size client = FullHd) : platform(client)
    {
        form.FormResize();
        form.FormShow();
        form.TimerIniTJvThreadTimer();
        form.TimerTopi.SetEnabled(false);
    }

    std::vector<int32_t> Positions() const
    {
        std::vector<int32_t> p;
        for (int n = 1; n <= mice::MouseCount; ++n)
            p.push_back(form.mice.Mouse(n).pos);
        return p;
    }
    bool ScreenShows(const view::Surface& surface) const
    {
        const view::Bitmap& a = platform.Screen();
        const view::Bitmap& b = surface.GetBitmap();
        return a.GetSize() == b.GetSize() &&
               std::equal(a.Data(), a.Data() + size_t(a.Width()) * size_t(a.Height()), b.Data());
    }
};

// Twenty frames from squares of 30 to 11, each centred on the surfaces and
// shown whole, each followed by servicing events and a pause of 10 ms; the
// intro ends at 11 with Image1 shown.
TEST(Intro, ShowsTwentyCentredFramesServicingAndPausingAfterEach)
{
    MemoryPlatform platform{FullHd};
    maze::DefaultRandom random{5};
    TForm1 form(platform, &random);
    form.GenerateMaze();
    struct Frame {
        view::Geometry view;
        bool image1;
        int services;
        size_t pauses;
    };
    std::vector<Frame> frames;
    platform.OnShow = [&] {
        frames.push_back({form.view, form.Image1.Visible(), platform.Services(), platform.Pauses().size()});
    };
    form.IntroZoom();

    ASSERT_EQ(frames.size(), 20u);
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i + 1);
        const int32_t b = view::IntroFirstBlock - static_cast<int32_t>(i);
        EXPECT_EQ(frames[i].view.blocksize, b);
        EXPECT_EQ(frames[i].view.offsetx, view::CentredOffset(1920, form.grid.W(), b));
        EXPECT_EQ(frames[i].view.offsety, view::CentredOffset(1080, form.grid.H(), b));
        EXPECT_EQ(frames[i].image1, i % 2 == 1);
        EXPECT_EQ(frames[i].services, static_cast<int>(i));
        EXPECT_EQ(frames[i].pauses, i);
    }
    EXPECT_EQ(platform.Services(), 20);
    EXPECT_EQ(platform.Pauses(), std::vector<std::chrono::milliseconds>(20, 10ms));
    EXPECT_EQ(form.view, (view::Geometry{11, view::CentredOffset(1920, form.grid.W(), 11),
                                         view::CentredOffset(1080, form.grid.H(), 11)}));
    EXPECT_TRUE(form.Image1.Visible());
    EXPECT_FALSE(form.Image2.Visible());
}

// A close taken while a frame services events ends the intro there, at the
// last size.
TEST(Intro, EndsAtTheFrameDuringWhichTheWindowCloses)
{
    MemoryPlatform platform{FullHd};
    maze::DefaultRandom random{5};
    TForm1 form(platform, &random);
    form.GenerateMaze();
    platform.OnService = [&] {
        if (platform.Services() == 3)
            form.FormKeyDown(Key::Escape);
    };
    form.IntroZoom();
    EXPECT_FALSE(platform.Showing());
    EXPECT_EQ(platform.Shows(), 3);
    EXPECT_EQ(platform.Pauses().size(), 2u);
    EXPECT_EQ(form.view.blocksize, view::IntroLastBlock);
}

// The keys are read at the end of a step: the mice move first, then the
// held arrow pans the view by a square and the picture is shown again with
// the heads.
TEST(MouseStep, PollsTheKeysAtItsEnd)
{
    Shown s;
    const view::Geometry before = s.form.view;
    const auto positions = s.Positions();
    s.platform.SetKey(Key::Left, true);
    s.platform.SetKey(Key::Down, true);
    const int shows = s.platform.Shows();
    s.form.TimerTopiTimer();

    EXPECT_EQ(s.form.view, (view::Geometry{before.blocksize, before.offsetx + before.blocksize,
                                           before.offsety - before.blocksize}));
    EXPECT_EQ(s.platform.Shows(), shows + 1);
    EXPECT_TRUE(s.ScreenShows(s.form.VisibleSurface()));
    // Each mouse stands on a red head in the new picture.
    const view::Bitmap& screen = s.platform.Screen();
    for (int n = 1; n <= mice::MouseCount; ++n) {
        const view::Point p = view::SquareAt(s.form.grid, s.form.view, s.form.mice.Mouse(n).pos);
        if (p.x >= 0 && p.y >= 0 && p.x < FullHd.width && p.y < FullHd.height) {
            EXPECT_EQ(screen.At(p.x, p.y), view::ToRgb(view::HeadColour)) << "mouse " << n;
        }
    }
    EXPECT_NE(s.Positions(), positions);

    // No key, no repaint.
    s.platform.SetKey(Key::Left, false);
    s.platform.SetKey(Key::Down, false);
    s.form.TimerTopiTimer();
    EXPECT_EQ(s.platform.Shows(), shows + 1);
}

// The squares a step fills reach the screen within one frame of the first:
// they wait while the next tick can still come within the frame, and go at
// once otherwise, or when no tick follows; no timer of their own is needed.
TEST(MouseStep, HandsItsSquaresOverWithinAFrame)
{
    Shown s;
    s.platform.SetFramePeriod(16'667us);
    const size_t batches = s.platform.Batches().size();
    s.form.SetStepInterval(10);
    s.form.TimerTopi.SetEnabled(true);   // its ticks wait in the queue: the test steps by hand
    s.form.TimerTopiTimer();   // 10 ms to the next step: still within the frame
    EXPECT_FALSE(s.form.VisibleSurface().Pending().empty());
    EXPECT_EQ(s.platform.Batches().size(), batches);

    s.platform.Advance(7ms);
    s.form.TimerTopiTimer();   // the next step would come after the frame
    EXPECT_TRUE(s.form.VisibleSurface().Pending().empty());
    ASSERT_EQ(s.platform.Batches().size(), batches + 1);
    EXPECT_TRUE(s.ScreenShows(s.form.VisibleSurface()));

    s.form.TimerTopiTimer();
    ASSERT_FALSE(s.form.VisibleSurface().Pending().empty());
    s.form.TimerTopi.SetEnabled(false);
    s.form.TimerTopiTimer();   // no tick follows: they go with this step's own
    EXPECT_TRUE(s.form.VisibleSurface().Pending().empty());
    EXPECT_EQ(s.platform.Batches().size(), batches + 2);
    EXPECT_TRUE(s.ScreenShows(s.form.VisibleSurface()));
}

// The run ends with the step that marks the last passage square: the timer
// stops, no head is left on the picture, the last squares are handed over
// settled, and the form says so once.
TEST(MouseStep, TheRunEndsWithNoHeadAndASettledPicture)
{
    Shown s({400, 300});
    int finished = 0;
    s.form.OnRunFinished = [&] { ++finished; };
    s.form.SetStepInterval(1);
    s.form.TimerTopi.SetEnabled(true);
    ASSERT_TRUE(s.platform.RunUntil([&] { return finished > 0; }, 60s));
    EXPECT_FALSE(s.form.TimerTopi.Enabled());
    EXPECT_EQ(s.form.mice.dariempire, 0);
    EXPECT_FALSE(s.form.HeadsShown());
    EXPECT_EQ(s.platform.SettledBatches(), 1);
    EXPECT_TRUE(s.ScreenShows(s.form.VisibleSurface()));
    const view::Bitmap& screen = s.platform.Screen();
    for (int32_t y = 0; y < screen.Height(); y += 3)
        for (int32_t x = 0; x < screen.Width(); x += 3)
            ASSERT_NE(screen.At(x, y), view::ToRgb(view::HeadColour)) << x << "," << y;
    s.platform.RunUntil([] { return false; }, 50ms);
    EXPECT_EQ(finished, 1);

    // A new size repaints the finished picture as it was: each mouse's
    // square in its trail colour, not in the colour of the mark under it.
    s.platform.SetClientSize({430, 310});
    s.form.FormResize();
    ASSERT_TRUE(s.ScreenShows(s.form.VisibleSurface()));
    for (int n = 1; n <= mice::MouseCount; ++n) {
        const view::Point p = view::SquareAt(s.form.grid, s.form.view, s.form.mice.Mouse(n).pos);
        EXPECT_EQ(s.platform.Screen().At(p.x + 1, p.y + 1), view::ToRgb(s.form.mice.Mouse(n).color)) << n;
    }
}

// With a loop, a new maze is carved after the pause and the mice run again;
// one seed gives the same series of mazes.
TEST(Loop, CarvesTheSameSeriesOfMazesForOneSeed)
{
    const auto series = [] {
        MemoryPlatform platform{{200, 150}};
        maze::DefaultRandom random{3};
        TForm1 form(platform, &random);
        form.SetStepInterval(1);
        form.SetLoop(0ms);
        std::vector<std::u16string> mazes;
        form.OnRunFinished = [&] { mazes.push_back(form.grid.Lab); };
        form.FormShow();
        EXPECT_TRUE(platform.RunUntil([&] { return mazes.size() == 3; }, 60s));
        form.TimerInit.SetEnabled(false);
        form.TimerTopi.SetEnabled(false);
        return mazes;
    };
    const auto first = series();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_NE(first[0], first[1]);
    EXPECT_NE(first[1], first[2]);
    EXPECT_EQ(series(), first);
}

// A wheel notch that arrives while a mouse step services events waits for
// the step and is performed after it; notches queued behind it keep their
// order.
TEST(Wheel, NotchesDuringAStepArePerformedAfterItInOrder)
{
    Shown s;
    s.form.view.blocksize = 101;
    const view::Geometry before = s.form.view;
    s.platform.SetKey(Key::Left, true);   // makes the step repaint and service events
    s.platform.Feed([&] { s.form.FormMouseWheel(-TForm1::NotchDelta); });   // in: nothing at 101
    s.platform.Feed([&] { s.form.FormMouseWheel(TForm1::NotchDelta); });    // out: 99
    s.form.TimerTopiTimer();
    s.platform.SetKey(Key::Left, false);
    EXPECT_FALSE(s.form.WIP);
    EXPECT_EQ(s.form.view, (view::Geometry{101, before.offsetx + 101, before.offsety}));
    EXPECT_EQ(s.form.Label1.Caption, "Quorvane");

    ASSERT_TRUE(s.platform.RunUntil([&] { return s.form.view.blocksize != 101; }, 2s));
    s.platform.RunUntil([] { return false; }, 20ms);
    EXPECT_EQ(s.form.view.blocksize, 99);
    EXPECT_EQ(s.form.Label1.Caption.rfind("c=", 0), 0u);
    EXPECT_EQ(s.platform.GetLabel().caption, s.form.Label1.Caption);
}

// While a wheel zoom repaints it services events: a notch of the same
// direction is dropped, one of the other direction performed after it, and
// a mouse tick finds WIP held and moves nothing.
TEST(Wheel, WhatArrivesDuringAWheelZoom)
{
    struct Case {
        const char* name;
        int second;
        int32_t change;
    };
    const Case cases[] = {
        {"same direction", -TForm1::NotchDelta, view::ZoomStep},
        {"other direction", TForm1::NotchDelta, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown s;
        const int32_t start = s.form.view.blocksize;
        const auto positions = s.Positions();
        const auto lab = s.form.grid.Lab;
        bool wipAtTick = false;
        s.platform.Feed([&] { s.form.FormMouseWheel(c.second); });
        s.platform.Feed([&] {
            wipAtTick = s.form.WIP;
            s.form.TimerTopiTimer();
        });
        s.form.FormMouseWheel(-TForm1::NotchDelta);
        EXPECT_TRUE(wipAtTick);
        EXPECT_EQ(s.Positions(), positions);
        EXPECT_TRUE(s.form.grid.Lab == lab);
        s.platform.RunUntil([] { return false; }, 20ms);
        EXPECT_FALSE(s.form.WIP);
        EXPECT_EQ(s.form.view.blocksize, start + c.change);
        s.form.TimerTopiTimer();
        EXPECT_NE(s.Positions(), positions);
    }
}

// The wheel acts only once the start-up sequence has ended; its rotation
// adds up to whole notches.
TEST(Wheel, AttachedAfterStartUpAndCountedInWholeNotches)
{
    MemoryPlatform platform{FullHd};
    maze::DefaultRandom random{9};
    TForm1 form(platform, &random);
    form.FormShow();
    EXPECT_FALSE(form.WheelAttached());
    ASSERT_TRUE(platform.RunUntil([&] { return form.WheelAttached(); }));
    form.TimerTopi.SetEnabled(false);
    platform.SetCursor({960, 540});
    const int32_t start = form.view.blocksize;
    form.FormMouseWheel(-60);
    EXPECT_EQ(form.view.blocksize, start);
    form.FormMouseWheel(-60);
    EXPECT_EQ(form.view.blocksize, start + 2);
    form.FormMouseWheel(-3 * TForm1::NotchDelta);
    EXPECT_EQ(form.view.blocksize, start + 8);
}

// A press starts a drag with the move cursor; the step pans by the
// cursor's movement; the release ends both.
TEST(Drag, FollowsTheCursorInTheStep)
{
    Shown s;
    const view::Geometry before = s.form.view;
    s.form.Image2MouseDown(100, 100);
    EXPECT_EQ(s.platform.Cursor(), form::CursorShape::SizeAll);
    s.platform.SetCursor({130, 90});
    s.form.TimerTopiTimer();
    EXPECT_EQ(s.form.view, (view::Geometry{before.blocksize, before.offsetx + 30, before.offsety - 10}));
    s.form.Image1MouseUp();
    EXPECT_EQ(s.platform.Cursor(), form::CursorShape::Default);
    s.platform.SetCursor({200, 200});
    s.form.TimerTopiTimer();
    EXPECT_EQ(s.form.view, (view::Geometry{before.blocksize, before.offsetx + 30, before.offsety - 10}));
}

// A chosen square size runs through the form: the grid is sized for
// squares one pixel larger (as a too small one is enlarged, at 64 on
// 640 x 480), the intro's twenty frames zoom in from a first size scaled
// as 30 is from 11 and end at the chosen size, and the zoom goes from two
// pixels below it to ninety above. On the smallest and the largest screen
// the picture stays the window's size and the mice run.
TEST(Square, SizesTheGridTheIntroAndTheZoom)
{
    struct Case {
        view::Size client;
        int32_t square;
        maze::GridSize grid;
        int32_t first;   // the intro's first square size
    };
    const Case cases[] = {
        {FullHd, 11, {157, 87}, 30},
        {FullHd, 16, {109, 61}, 44},
        {FullHd, 22, {81, 43}, 60},
        {{640, 480}, 3, {157, 117}, 8},
        {{640, 480}, 64, {9, 9}, 175},
        {{7680, 4320}, 3, {1917, 1077}, 8},
        {{7680, 4320}, 64, {115, 63}, 175},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.square << " on " << c.client.width << "x" << c.client.height);
        MemoryPlatform platform{c.client};
        maze::DefaultRandom random{4};
        TForm1 form(platform, &random);
        form.SetSquare({c.square, false});
        form.GenerateMaze();
        EXPECT_EQ(form.view.blocksize, c.square + 1);
        EXPECT_EQ(form.grid.totc, c.grid.totc);
        EXPECT_EQ(form.grid.totr, c.grid.totr);

        std::vector<view::Geometry> frames;
        platform.OnShow = [&] { frames.push_back(form.view); };
        form.IntroZoom();
        platform.OnShow = nullptr;
        ASSERT_EQ(frames.size(), 20u);
        EXPECT_EQ(frames.front().blocksize, c.first);
        EXPECT_EQ(frames.back().blocksize, c.square);
        for (size_t i = 0; i < frames.size(); ++i) {
            const int32_t b = frames[i].blocksize;
            if (i > 0) {
                EXPECT_LE(b, frames[i - 1].blocksize) << "frame " << i + 1;
            }
            EXPECT_EQ(frames[i].offsetx, view::CentredOffset(c.client.width, form.grid.W(), b)) << "frame " << i + 1;
            EXPECT_EQ(frames[i].offsety, view::CentredOffset(c.client.height, form.grid.H(), b)) << "frame " << i + 1;
        }
        EXPECT_EQ(form.view, frames.back());
        EXPECT_EQ(form.Square(), c.square);

        form.PlaceMice();
        form.TimerTopi.SetEnabled(false);
        const auto lab = form.grid.Lab;
        for (int i = 0; i < 5; ++i)
            form.TimerTopiTimer();
        EXPECT_NE(form.grid.Lab, lab);
        EXPECT_EQ(platform.Screen().GetSize(), c.client);

        platform.SetCursor({c.client.width / 2, c.client.height / 2});
        std::vector<int32_t> sizes;
        for (int i = 0; i < 2; ++i) {
            form.ApplyViewInput(false, true);
            sizes.push_back(form.view.blocksize);
        }
        EXPECT_EQ(sizes, (std::vector<int32_t>{c.square - 2, c.square - 2}));
        form.view.blocksize = c.square + 88;
        sizes.clear();
        for (int i = 0; i < 2; ++i) {
            form.ApplyViewInput(true, false);
            sizes.push_back(form.view.blocksize);
        }
        EXPECT_EQ(sizes, (std::vector<int32_t>{c.square + 90, c.square + 90}));
        EXPECT_EQ(platform.Screen().GetSize(), c.client);
    }
}

// An automatic square is the default one at 96 dpi, scaled with the text
// size of the window's screen and the scale of its layout, as the title
// is, as each maze is carved, within 3 to 64.
TEST(Square, AutomaticFollowsTheTextSize)
{
    struct Case {
        double dpi;
        double ratio;
        int32_t square;
    };
    const Case cases[] = {{96, 1, 11}, {120, 1, 14}, {144, 1, 16}, {192, 1, 22}, {288, 1, 33},
                          {600, 1, 64}, {20, 1, 3},  {96, 2, 22},  {96, 1.5, 16}, {144, 2, 33}};
    MemoryPlatform platform{{640, 480}};
    maze::DefaultRandom random{4};
    TForm1 form(platform, &random);
    form.SetSquare({maze::DefaultSquare, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi, ratio " << c.ratio);
        platform.SetTextDpi(c.dpi);
        platform.SetPixelRatio(c.ratio);
        form.GenerateMaze();
        EXPECT_EQ(form.Square(), c.square);
        EXPECT_EQ(form.view.blocksize, c.square + 1);
    }
    // A number given is taken whatever the text size.
    EXPECT_EQ(form::SquareFor({7, false}, 192), 7);
}

// The title's size follows the screen's text size, ties to even.
TEST(Title, ScalesWithTheTextSize)
{
    MemoryPlatform platform;
    TForm1 form(platform);
    EXPECT_EQ(platform.GetLabel().caption, "Quorvane");
    EXPECT_EQ(platform.GetLabel().pixelHeight, 40);
    EXPECT_EQ(platform.GetLabel().top, 4);
    platform.SetTextDpi(144);
    form.FormScreenChanged();
    EXPECT_EQ(platform.GetLabel().pixelHeight, 60);
    EXPECT_EQ(platform.GetLabel().top, 6);
}

}  // namespace
