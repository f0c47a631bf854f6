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
#include "grid.h"
#include "mice.h"
#include "random.h"
#include "run.h"
#include "steps.h"

namespace {

constexpr uint64_t Seed = 23;

QImage Shown(TForm1& form)
{
    return form.grab().toImage().convertToFormat(QImage::Format_RGB32);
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

void ExpectMiceOf(TForm1& form, const QImage& picture)
{
    std::string error;
    const auto steps = harness::StepsShown(picture, Seed, form.size(), error);
    ASSERT_TRUE(steps) << error;
    const mice::Mice replayed = Replayed(form.size(), *steps);
    for (int n = 1; n <= mice::MouseCount; ++n)
        EXPECT_EQ(replayed.Mouse(n).pos, form.mice.Mouse(n).pos) << "mouse " << n << " after " << *steps;
}

TEST(StepsShown, ReplaysTheRunToWhatTheScreenShows)
{
    maze::DefaultRandom random{Seed};
    TForm1 form(&random);
    form.ShowMaximised();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.WheelAttached(); }, 10000));
    form.TimerTopi->SetEnabled(false);
    for (int i = 0; i < 40; ++i)
        form.TimerTopiTimer();

    const QImage plain = Shown(form);
    {
        SCOPED_TRACE("as shown");
        ExpectMiceOf(form, plain);
    }
    {
        SCOPED_TRACE("moved on the screen");
        QImage moved(plain.size(), QImage::Format_RGB32);
        moved.fill(Qt::white);
        QPainter(&moved).drawImage(QPoint(-310, 47), plain);
        ExpectMiceOf(form, moved);
    }
    {
        SCOPED_TRACE("zoomed");
        form.FormMouseWheelDown();
        ExpectMiceOf(form, Shown(form));
    }
    {
        SCOPED_TRACE("another seed's maze");
        std::string error;
        EXPECT_FALSE(harness::StepsShown(plain, Seed + 1, form.size(), error));
        EXPECT_NE(error.find("not the run of seed"), std::string::npos) << error;
    }
}

}  // namespace
