#include <chrono>
#include <optional>
#include <vector>

#include <QMetaObject>
#include <QTest>

#include <gtest/gtest.h>

#include "Unit1.h"
#include "geometry.h"
#include "shown_window.h"
#include "surface.h"

namespace {

using Clock = std::chrono::steady_clock;

// One intro frame as seen when its surface is shown: the surface, the view
// it was drawn with, whether its picture is the maze drawn with that view,
// and when the events queued at that moment were serviced.
struct Frame {
    const view::Surface* shown;
    view::Geometry view;
    bool wholeMaze;
    bool otherHiddenBeforeNext = false;
    std::optional<Clock::time_point> serviced;
    Clock::time_point shownAt;
};

// Records every frame the intro flips in. The window is asked to show a
// surface by the flip right after the intro drew into it; a call queued
// then runs only when the form services its events.
class FrameWatch : public QObject {
public:
    explicit FrameWatch(WatchedWindow& window) : form_(window.Form())
    {
        window.onFlip = [this](const view::Surface& surface) { Shown(surface); };
    }

    std::vector<Frame> frames;

private:
    void Shown(const view::Surface& surface)
    {
        reference_.SetSize(surface.DeviceSize());
        view::DrawMaze(reference_, form_.grid, form_.view, form_.mice);
        const bool whole = surface.HasBitmap() && Image(surface.GetBitmap()) == Image(reference_.GetBitmap());
        frames.push_back({&surface, form_.view, whole, false, std::nullopt, Clock::now()});
        const size_t i = frames.size() - 1;
        QMetaObject::invokeMethod(
            this,
            [this, i] {
                Frame& f = frames[i];
                f.serviced = Clock::now();
                const view::Surface* other = f.shown == &form_.Image1 ? &form_.Image2 : &form_.Image1;
                f.otherHiddenBeforeNext = !other->Visible() && f.shown->Visible();
            },
            Qt::QueuedConnection);
    }

    TForm1& form_;
    view::Surface reference_;
};

// The intro plays twenty frames at square sizes 30 down to 11, alternately
// on Image2 and Image1. Each frame is the whole maze drawn at that size and
// centred by Image2's size (here unlike Image1's and the window's), shown
// whole by the flip; events are serviced after each frame and the intro
// pauses after that, the last frame included.
TEST(IntroZoom, FlipsTwentyCentredFramesServicingAndPausingAfterEach)
{
    maze::DefaultRandom random{5};
    WatchedWindow window(&random);
    TForm1& form = window.Form();
    window.ShowMaximised();
    form.TimerInit.SetEnabled(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Image2.DeviceSize() == view::Size{1920, 1080}; }));
    form.GenerateMaze();
    ASSERT_EQ(form.grid.totc, 157);
    form.Image1.SetSize({1000, 700});
    form.Image2.SetSize({1500, 900});

    FrameWatch watch(window);
    form.IntroZoom();
    const Clock::time_point end = Clock::now();

    ASSERT_EQ(watch.frames.size(), 20u);
    const auto pause = std::chrono::milliseconds(TForm1::IntroPause);
    for (size_t i = 0; i < watch.frames.size(); ++i) {
        const Frame& f = watch.frames[i];
        SCOPED_TRACE(testing::Message() << "frame " << i + 1);
        const int32_t b = view::IntroFirstBlock - static_cast<int32_t>(i);
        EXPECT_EQ(f.shown, i % 2 == 0 ? &form.Image2 : &form.Image1);
        EXPECT_EQ(f.view.blocksize, b);
        EXPECT_EQ(f.view.offsetx, view::CentredOffset(1500, form.grid.W(), b));
        EXPECT_EQ(f.view.offsety, view::CentredOffset(900, form.grid.H(), b));
        EXPECT_TRUE(f.wholeMaze);

        ASSERT_TRUE(f.serviced.has_value());
        EXPECT_TRUE(f.otherHiddenBeforeNext);
        const Clock::time_point next = i + 1 < watch.frames.size() ? watch.frames[i + 1].shownAt : end;
        EXPECT_LE(*f.serviced, next);
        EXPECT_GE(next - *f.serviced, pause);
    }
    // Against Image2's 1500 x 900 pixels, 159 x 89 squares of 30 and 11.
    EXPECT_EQ(watch.frames.front().view.offsetx, -1635);
    EXPECT_EQ(watch.frames.front().view.offsety, -885);
    EXPECT_EQ(watch.frames.back().view.offsetx, -124);
    EXPECT_EQ(watch.frames.back().view.offsety, -40);

    EXPECT_EQ(form.view.blocksize, view::IntroLastBlock);
    EXPECT_EQ(form.view.offsetx, watch.frames.back().view.offsetx);
    EXPECT_EQ(form.view.offsety, watch.frames.back().view.offsety);
    EXPECT_TRUE(form.Image1.Visible());
    EXPECT_FALSE(form.Image2.Visible());
}

}  // namespace
