#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>

#include <gtest/gtest.h>

#include "threadtimer.h"

namespace {

using namespace std::chrono_literals;

// The toolkit's hand-over: the task is queued for the application's
// (the UI) thread and runs once that thread is back in its event loop.
void PostToUi(std::function<void()> task)
{
    QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
}

// A timer whose ticks reach the UI thread through the toolkit's queue.
struct UiTimer : form::ThreadTimer {
    explicit UiTimer(int intervalMs) : form::ThreadTimer(intervalMs, PostToUi) {}
};

// Runs every event posted so far. Once SetEnabled(false) has returned the
// worker is joined, so a tick that was handed over before is in the queue
// by now and nothing can join it later: no waiting is needed to see that
// no further tick arrives.
void DeliverPosted()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

TEST(ThreadTimer, DeliversTicksOnTheUiThreadUntilDisabled)
{
    UiTimer timer(5);
    EXPECT_FALSE(timer.Enabled());
    int ticks = 0;
    bool onUiThread = true;
    const auto ui = std::this_thread::get_id();
    timer.OnTimer = [&] {
        ++ticks;
        onUiThread = onUiThread && std::this_thread::get_id() == ui;
    };
    timer.SetEnabled(true);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 5; }, 5000));
    timer.SetEnabled(false);
    const int stopped = ticks;
    DeliverPosted();
    EXPECT_EQ(ticks, stopped);
    EXPECT_TRUE(onUiThread);
}

// A handler that services events for longer than the interval still never
// sees its own timer's next tick inside it.
TEST(ThreadTimer, NeverNestsATickInsideTheRunningHandler)
{
    UiTimer timer(2);
    int depth = 0;
    int deepest = 0;
    int ticks = 0;
    timer.OnTimer = [&] {
        ++depth;
        deepest = std::max(deepest, depth);
        ++ticks;
        const auto until = std::chrono::steady_clock::now() + 20ms;
        while (std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents();
        --depth;
    };
    timer.SetEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 4; }, 5000));
    timer.SetEnabled(false);
    EXPECT_EQ(deepest, 1);
}

TEST(ThreadTimer, DisabledFromItsOwnHandlerDeliversNoFurtherTick)
{
    UiTimer timer(1);
    int ticks = 0;
    timer.OnTimer = [&] {
        ++ticks;
        timer.SetEnabled(false);
    };
    timer.SetEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks == 1; }, 5000));
    DeliverPosted();
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(timer.Enabled());

    // Enabled again, it starts over with a full interval.
    timer.SetEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks == 2; }, 5000));
    DeliverPosted();
    EXPECT_EQ(ticks, 2);
}

// The worker has handed a tick over and waits for the UI thread, which is
// busy; stopping or destroying the timer then must neither block nor let
// the stale tick run later.
TEST(ThreadTimer, StopsWhileATickWaitsForTheUiThread)
{
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "disabled");
        int ticks = 0;
        auto timer = std::make_unique<UiTimer>(1);
        timer->OnTimer = [&] { ++ticks; };
        timer->SetEnabled(true);
        // Gives the worker time to post a tick that the busy UI thread
        // does not deliver; the checks below hold whether it did or not.
        std::this_thread::sleep_for(30ms);
        const auto start = std::chrono::steady_clock::now();
        if (destroy)
            timer.reset();
        else
            timer->SetEnabled(false);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
        DeliverPosted();
        EXPECT_EQ(ticks, 0);
    }
}

// The time a tick spent in its handler is taken off the next wait: after a
// handler that overran the interval the next tick comes at once, after a
// quick one a whole interval later. The interval is long enough for a
// loaded machine to tell the two apart.
TEST(ThreadTimer, ShortensTheNextWaitByTheHandlersTime)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto interval = 300ms;
    UiTimer timer(static_cast<int>(interval.count()));
    std::vector<Clock::time_point> starts;
    std::vector<Clock::time_point> ends;
    timer.OnTimer = [&] {
        starts.push_back(Clock::now());
        if (starts.size() == 1)
            std::this_thread::sleep_for(interval + 150ms);   // overruns
        ends.push_back(Clock::now());
        if (starts.size() == 3)
            timer.SetEnabled(false);
    };
    timer.SetEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends.size() == 3; }, 10000));
    EXPECT_LT(starts[1] - ends[0], interval / 2);
    EXPECT_GT(starts[2] - ends[1], interval / 2);
}

TEST(ThreadTimer, ReportsAnEscapingErrorAndKeepsRunning)
{
    UiTimer timer(2);
    int ticks = 0;
    std::string reported;
    timer.OnTimer = [&] {
        if (++ticks == 1)
            throw std::runtime_error("square out of range");
    };
    timer.OnError = [&](const std::string& text) { reported = text; };
    timer.SetEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, 5000));
    timer.SetEnabled(false);
    EXPECT_EQ(reported, "square out of range");
}

}  // namespace
