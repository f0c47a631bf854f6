// How the end-to-end tests wait for the program: how long they give it,
// how they poll until it gets there, and how they tell how long that took.
#pragma once

#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include <QImage>
#include <QRect>

#include "process.h"
#include "screen.h"
#include "xsession.h"

namespace harness {

inline constexpr auto SettleTimeout = 20s;      // from a launch to the picture it brings, on a slow machine
inline constexpr auto RunTimeout = 120s;        // a whole run on a small screen
inline constexpr auto PollInterval = 250ms;     // between grabs while waiting

// Prints how long a wait took, among gtest's own lines.
inline void Report(const std::string& what, Clock::duration took)
{
    std::cout << "[   time   ] " << what << ": "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
}

// Asks `done` until it holds, `interval` apart, and gives up once an
// interval ends at or past `deadline`; it is asked at least once. Whether
// it held.
template <class Done>
bool WaitFor(Clock::time_point deadline, Clock::duration interval, Done&& done)
{
    while (!done()) {
        std::this_thread::sleep_for(interval);
        if (Clock::now() >= deadline)
            return false;
    }
    return true;
}

// Grabs the screen and hands `region` of it to `seen`, as WaitFor asks,
// until `seen` is content with it. Gives the last part handed over, or a
// null image once a grab fails (x.Error() tells why).
template <class Seen>
QImage GrabUntil(XSession& x, const QRect& region, Clock::time_point deadline, Clock::duration interval,
                 Seen&& seen)
{
    QImage part;
    WaitFor(deadline, interval, [&] {
        const QImage screen = x.Grab();
        part = screen.isNull() ? QImage() : screen.copy(region);
        return part.isNull() || seen(part);
    });
    return part;
}

// Grabs back to back until the screen has shown `wanted`, or a later
// stage, or `deadline` has passed. The furthest stage seen; none once a
// grab fails.
inline std::optional<Stage> AwaitStage(XSession& x, const Layout& layout, Stage wanted, Clock::time_point deadline)
{
    Stage stage = Stage::Unclear;
    const QImage last = GrabUntil(x, QRect(QPoint(0, 0), layout.screen), deadline, 0ms, [&](const QImage& picture) {
        stage = std::max(stage, StageOf(picture, layout));
        return stage >= wanted;
    });
    if (last.isNull())
        return std::nullopt;
    return stage;
}

}  // namespace harness
