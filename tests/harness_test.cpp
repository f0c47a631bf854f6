// The harness's step reader against the real window: whatever the form
// shows after some steps, plain, zoomed or moved on the screen, reads back
// as a step count whose replay puts every mouse where the form has it.
#include <cstdint>
#include <string>

#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "Unit1.h"
#include "window.h"
#include "grid.h"
#include "mice.h"
#include "random.h"
#include "run.h"
#include "steps.h"

namespace {

constexpr uint64_t Seed = 23;

QImage Shown(FormWindow& window)
{
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Where the mice of the run of Seed stand after `steps` steps.
mice::Mice Replayed(QSize client, int64_t steps)
{
    maze::DefaultRandom random{Seed};
    mice::Run run = mice::StartRun(client.width(), client.height(), random);
    maze::Grid& grid = run.grid;
    mice::Mice& mice = run.mice;
    for (int64_t i = 0; i < steps; ++i)
        mice::Step(grid, mice, [](int, bool) {});
    return mice;
}

void ExpectMiceOf(FormWindow& window, const QImage& picture)
{
    const TForm1& form = window.Form();
    std::string error;
    const auto steps = harness::StepsShown(picture, Seed, window.size(), error);
    ASSERT_TRUE(steps) << error;
    const mice::Mice replayed = Replayed(window.size(), *steps);
    for (int n = 1; n <= mice::MouseCount; ++n)
        EXPECT_EQ(replayed.Mouse(n).pos, form.mice.Mouse(n).pos) << "mouse " << n << " after " << *steps;
}

TEST(StepsShown, ReplaysTheRunToWhatTheScreenShows)
{
    maze::DefaultRandom random{Seed};
    FormWindow window(&random);
    TForm1& form = window.Form();
    window.ShowMaximised();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.WheelAttached(); }, 10000));
    form.TimerTopi.SetEnabled(false);
    for (int i = 0; i < 40; ++i)
        form.TimerTopiTimer();

    const QImage plain = Shown(window);
    {
        SCOPED_TRACE("as shown");
        ExpectMiceOf(window, plain);
    }
    {
        SCOPED_TRACE("moved on the screen");
        QImage moved(plain.size(), QImage::Format_RGB32);
        moved.fill(Qt::white);
        QPainter(&moved).drawImage(QPoint(-310, 47), plain);
        ExpectMiceOf(window, moved);
    }
    {
        SCOPED_TRACE("zoomed");
        form.FormMouseWheelDown();
        ExpectMiceOf(window, Shown(window));
    }
    {
        SCOPED_TRACE("another seed's maze");
        std::string error;
        EXPECT_FALSE(harness::StepsShown(plain, Seed + 1, window.size(), error));
        EXPECT_NE(error.find("not the run of seed"), std::string::npos) << error;
    }
}

}  // namespace
