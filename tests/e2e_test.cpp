// End-to-end tests: the built program on a real X server. Each session
// (tests/harness) starts its own Xvfb with openbox, runs the program there
// and judges the screen from grabs; pointer, wheel and keyboard come from
// xdotool.

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <gtest/gtest.h>

#include "framebuffer.h"
#include "logged_session.h"
#include "screen.h"
#include "timing.h"
#include "xsession.h"

namespace {

using namespace harness;
using std::chrono::milliseconds;

using Session = Logged<XSession>;

constexpr auto RunPollInterval = 1s;
constexpr auto CloseLimit = 1s;

class EndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* needed : {"Xvfb", "openbox"})
            if (FindProgram(needed).empty())
                GTEST_SKIP() << needed << " is not installed; the end-to-end tests need Xvfb and openbox";
    }

    // Grabs until the final view shows (with a mouse head on it when
    // `running` asks for the mice to be out: their first moves come a few
    // ticks after the intro's last frame), or SettleTimeout after
    // `launched`. Returns the last grab; `faults` tells what was still
    // wrong with it.
    static QImage AwaitFinalView(Session& x, const Layout& layout, Clock::time_point launched, Faults& faults,
                                 bool running = false)
    {
        return GrabUntil(x, QRect(QPoint(0, 0), layout.screen), launched + SettleTimeout, PollInterval,
                         [&](const QImage& picture) {
                             faults = FinalViewFaults(picture, layout);
                             return faults.None() && (!running || CountSquares(picture, layout, Paint::Head) > 0);
                         });
    }
};

// After the intro the maze fills the screen centred in 11-pixel squares,
// inside a blue ring, and the mice are out. The small screen puts the
// ring's corner under the label.
TEST_F(EndToEnd, ShowsTheMazeCentredAfterTheIntro)
{
    for (const Layout& layout : {FullHd, Small}) {
        SCOPED_TRACE(std::to_string(layout.screen.width()) + " x " + std::to_string(layout.screen.height()));
        Session x(layout.screen);
        ASSERT_TRUE(x.Ready()) << x.Error();
        ASSERT_TRUE(x.Launch()) << x.Error();
        const auto launched = Clock::now();
        Faults faults;
        const QImage picture = AwaitFinalView(x, layout, launched, faults, true);
        ASSERT_FALSE(picture.isNull()) << x.Error();
        Report("final view after", Clock::now() - launched);
        EXPECT_TRUE(faults.None()) << faults.Text();
        EXPECT_GT(CountSquares(picture, layout, Paint::Head), 0) << "no mouse is running";
        EXPECT_FALSE(x.Program().Wait(0ms)) << "the program has ended";
    }
}

// The run ends by itself: in the end every passage square carries a trail,
// no head is left and the picture stands still; the window stays open.
TEST_F(EndToEnd, RunEndsWithEveryPassageMarked)
{
    Session x(Small.screen);
    ASSERT_TRUE(x.Ready()) << x.Error();
    ASSERT_TRUE(x.Launch()) << x.Error();
    const auto launched = Clock::now();

    QImage previous;
    QImage picture;
    bool still = false;
    while (!still && Clock::now() < launched + RunTimeout) {
        std::this_thread::sleep_for(RunPollInterval);
        previous = picture;
        picture = x.Grab();
        ASSERT_FALSE(picture.isNull()) << x.Error();
        still = picture == previous && !Shows(picture, picture.rect(), Paint::Head);
    }
    ASSERT_TRUE(still) << "the run had not ended after " << RunTimeout.count() << " s";
    Report("run ended (two equal grabs) after", Clock::now() - launched);

    const Faults faults = FinalViewFaults(picture, Small);
    EXPECT_TRUE(faults.None()) << faults.Text();
    EXPECT_EQ(CountSquares(picture, Small, Paint::Space), 0) << "unmarked passage squares";
    EXPECT_EQ(CountSquares(picture, Small, Paint::Head), 0);
    EXPECT_GT(CountSquares(picture, Small, Paint::Trail), 0);
    EXPECT_FALSE(x.Program().Wait(0ms)) << "the program has ended";
}

// While the mice run, a window hidden and shown again comes back with
// every trail it showed before: what the window system shows again on an
// expose is brought up to date with the squares the mice painted.
TEST_F(EndToEnd, ExposedWindowKeepsTheTrails)
{
    constexpr int Trails = 40;
    Session x(Small.screen);
    ASSERT_TRUE(x.Ready()) << x.Error();
    ASSERT_TRUE(x.Launch()) << x.Error();
    const auto launched = Clock::now();
    Faults faults;
    ASSERT_FALSE(AwaitFinalView(x, Small, launched, faults, true).isNull()) << x.Error();
    ASSERT_TRUE(faults.None()) << faults.Text();

    int before = 0;
    while (before < Trails && Clock::now() < launched + SettleTimeout) {
        std::this_thread::sleep_for(PollInterval);
        const QImage picture = x.Grab();
        ASSERT_FALSE(picture.isNull()) << x.Error();
        before = CountSquares(picture, Small, Paint::Trail);
    }
    ASSERT_GE(before, Trails) << "the mice left too few trails to judge";

    const ToolResult found = x.Xdotool({"search", "--onlyvisible", "--name", "Form1"});
    const std::string id = found.output.substr(0, found.output.find('\n'));
    ASSERT_FALSE(id.empty()) << "no window: " << found.error;
    ASSERT_TRUE(x.Xdotool({"windowminimize", "--sync", id}).ok);
    ASSERT_TRUE(x.Xdotool({"windowactivate", "--sync", id}).ok);
    const QImage shown = x.Grab();
    ASSERT_FALSE(shown.isNull()) << x.Error();
    EXPECT_TRUE(FinalViewFaults(shown, Small).None()) << FinalViewFaults(shown, Small).Text();
    EXPECT_GE(CountSquares(shown, Small, Paint::Trail), before) << "trails were lost on the expose";
}

// A wheel notch toward the user zooms in by two pixels a square around the
// square boundary nearest the pointer, which stays where it was: the walls
// around it are the same walls, now in 13-pixel squares.
TEST_F(EndToEnd, WheelZoomsInAroundThePointer)
{
    Session x(FullHd.screen);
    ASSERT_TRUE(x.Ready()) << x.Error();
    ASSERT_TRUE(x.Launch()) << x.Error();
    Faults faults;
    ASSERT_FALSE(AwaitFinalView(x, FullHd, Clock::now(), faults).isNull()) << x.Error();
    ASSERT_TRUE(faults.None()) << faults.Text();

    // A few pixels past a boundary near the middle, so which boundary is
    // nearest is not in doubt.
    const QPoint pointer(FullHd.left + FullHd.columns / 2 * Square + 2, FullHd.top + FullHd.rows / 2 * Square + 3);
    ASSERT_TRUE(x.Xdotool({"mousemove", std::to_string(pointer.x()), std::to_string(pointer.y())}).ok);
    const QImage before = x.Grab();
    ASSERT_FALSE(before.isNull()) << x.Error();
    constexpr int RegionHalf = 150;
    const QRect region = Around(pointer, RegionHalf);
    const auto old = FindLattice(before, region);
    ASSERT_TRUE(old);
    ASSERT_EQ(old->size, Square);

    ASSERT_TRUE(x.Xdotool({"click", "5"}).ok);
    const auto clicked = Clock::now();
    QImage after;
    std::optional<Lattice> zoomed;
    do {
        std::this_thread::sleep_for(PollInterval);
        after = x.Grab();
        ASSERT_FALSE(after.isNull()) << x.Error();
        zoomed = FindLattice(after, region);
    } while ((!zoomed || zoomed->size == Square) && Clock::now() < clicked + SettleTimeout);
    ASSERT_TRUE(zoomed) << "no squares around the pointer after the zoom";
    EXPECT_EQ(zoomed->size, ZoomedSquare);

    constexpr int Reach = 4;
    constexpr int Drift = 2;
    const QPoint corner(NearestBoundary(pointer.x(), old->x, old->size),
                        NearestBoundary(pointer.y(), old->y, old->size));
    const QPoint kept(NearestBoundary(corner.x(), zoomed->x, zoomed->size),
                      NearestBoundary(corner.y(), zoomed->y, zoomed->size));
    EXPECT_LE(std::abs(kept.x() - corner.x()), Drift) << "boundary was at x " << corner.x();
    EXPECT_LE(std::abs(kept.y() - corner.y()), Drift) << "boundary was at y " << corner.y();
    EXPECT_EQ(WallsAround(after, kept, zoomed->size, Reach), WallsAround(before, corner, old->size, Reach));
}

// The window manager's close (openbox's alt+F4, a WM_DELETE_WINDOW) ends
// the program at once and cleanly, before the maze is built, during the
// intro and during the run. Each moment is recognised on the screen; a
// launch that got past its moment before it was seen is tried again.
TEST_F(EndToEnd, ClosesPromptlyAtAnyMoment)
{
    struct Moment {
        const char* name;
        Stage stage;
        milliseconds linger;   // from recognising the stage to the close
    };
    const Moment moments[] = {
        {"before the maze is built", Stage::Blank, 0ms},
        {"during the intro", Stage::Intro, 0ms},
        {"while the mice run", Stage::Running, 2000ms},
    };
    constexpr int Attempts = 3;

    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        bool closed = false;
        for (int attempt = 1; attempt <= Attempts && !closed; ++attempt) {
            Session x(FullHd.screen);
            ASSERT_TRUE(x.Ready()) << x.Error();
            ASSERT_TRUE(x.Launch()) << x.Error();
            const auto launched = Clock::now();
            ASSERT_TRUE(x.ActivateWindow()) << x.Error();

            const std::optional<Stage> stage = AwaitStage(x, FullHd, moment.stage, launched + SettleTimeout);
            ASSERT_TRUE(stage) << x.Error();
            if (*stage != moment.stage) {
                ASSERT_GT(*stage, moment.stage) << "never reached the stage";
                continue;
            }
            std::this_thread::sleep_for(moment.linger);

            const auto sent = Clock::now();
            ASSERT_TRUE(x.Xdotool({"key", "alt+F4"}).ok);
            const auto status = x.Program().Wait(CloseLimit);
            closed = true;
            EXPECT_TRUE(status) << "still running " << CloseLimit.count() << " s after the close";
            if (!status)
                continue;
            Report(std::string("closed ") + moment.name + ", " +
                       std::to_string(std::chrono::duration_cast<milliseconds>(sent - launched).count()) +
                       " ms after the launch; ended after",
                   Clock::now() - sent);
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeStatus(*status);
        }
        EXPECT_TRUE(closed) << "the program got past this moment before it was seen, " << Attempts << " times";
    }
}

// At the largest size each intro frame takes longest to draw: a close
// during the intro stops it at its next frame, so the program ends within
// the same limit as at any other moment. The screen is read from the
// server's framebuffer file, as a grab here takes longer than the intro.
TEST_F(EndToEnd, ClosesPromptlyDuringTheIntroAtTheLargestSize)
{
    const QSize screen(7680, 4320);
    constexpr auto FramePoll = 5ms;
    constexpr int Attempts = 3;
    bool closed = false;
    for (int attempt = 1; attempt <= Attempts && !closed; ++attempt) {
        TempDir fbdir;
        Session x(SessionOptions{screen, Server::Xvfb, {"-fbdir", fbdir.Path().string()}, true});
        ASSERT_TRUE(x.Ready()) << x.Error();
        const Framebuffer frame(fbdir.Path());
        ASSERT_TRUE(frame.Ready()) << frame.Error();
        ASSERT_TRUE(x.Launch()) << x.Error();
        const auto launched = Clock::now();
        ASSERT_TRUE(x.ActivateWindow()) << x.Error();

        // The intro shows squares larger than the final ones at the centre.
        const QRect centre = CentreOf(screen);
        std::optional<Lattice> lattice;
        WaitFor(launched + SettleTimeout, FramePoll, [&] {
            const QImage region = frame.Region(centre);
            lattice = Shows(region, region.rect(), Paint::Wall) ? FindLattice(region, region.rect()) : std::nullopt;
            return lattice.has_value();
        });
        ASSERT_TRUE(lattice) << "no squares at the centre after " << SettleTimeout.count() << " s";
        if (lattice->size <= Square)
            continue;   // the intro was over before it was seen

        // The limit runs from the moment the key is sent.
        const auto sent = Clock::now();
        ASSERT_TRUE(x.Xdotool({"key", "alt+F4"}).ok);
        const auto status = x.Program().Wait(std::max<Clock::duration>(CloseLimit - (Clock::now() - sent), 0s));
        closed = true;
        ASSERT_TRUE(status) << "still running " << CloseLimit.count() << " s after the close";
        Report("closed during the intro at 7680 x 4320 (squares of " + std::to_string(lattice->size) +
                   " px); ended after",
               Clock::now() - sent);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeStatus(*status);
    }
    EXPECT_TRUE(closed) << "the intro was over before it was seen, " << Attempts << " times";
}

}  // namespace
