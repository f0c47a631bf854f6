// End-to-end tests on the desktops people have: scaled screens (Xvfb with
// a larger Xft.dpi), several monitors (Xorg's dummy driver with two RandR
// outputs side by side), a framed window resized by the window manager,
// and Wayland (Weston's headless backend). Each test runs the built
// program in a server of its own (tests/harness) and judges what the
// screen shows (on Wayland also the picture the program saves).

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <QImage>
#include <QRect>
#include <QSize>

#include <gtest/gtest.h>

extern char** environ;

#include "logged_session.h"
#include "screen.h"
#include "timing.h"
#include "weston.h"
#include "xsession.h"

namespace {

using namespace harness;

using Session = Logged<XSession>;
using Wayland = Logged<WestonSession>;

constexpr auto RepaintLimit = 2s;       // from a size change to the repainted window
constexpr auto CloseLimit = 3s;

// The final view of a `client`-sized area as the picture shows it: the
// ring's corner found from its blue pixels, its size in 11-pixel squares.
std::optional<Layout> RingLayout(const QImage& picture)
{
    const QRect ring = BoxOf(picture, Paint::Edge);
    if (ring.isEmpty() || ring.width() % Square != 0 || ring.height() % Square != 0)
        return std::nullopt;
    return Layout{picture.size(), ring.left(), ring.top(), ring.width() / Square, ring.height() / Square};
}

// Grabs until `region` of the screen shows a final view (of `expected`, or
// of any centred layout), or until SettleTimeout after `since`.
QImage AwaitFinalView(XSession& x, const QRect& region, const std::optional<Layout>& expected,
                      Clock::time_point since, Faults& faults)
{
    return GrabUntil(x, region, since + SettleTimeout, PollInterval, [&](const QImage& part) {
        const std::optional<Layout> layout = expected ? expected : RingLayout(part);
        faults = layout ? FinalViewFaults(part, *layout) : Faults();
        if (!layout)
            faults.Add("no blue ring of whole squares");
        return faults.None();
    });
}

// The id of the program's mapped window, once it is there.
std::string WindowId(XSession& x)
{
    std::string id;
    WaitFor(Clock::now() + StartTimeout, 20ms, [&] {
        const ToolResult found = x.Xdotool({"search", "--onlyvisible", "--name", "^Form1$"});
        id = found.output.substr(0, found.output.find('\n'));
        return !id.empty();
    });
    return id;
}

// The window's client area on the screen, as xwininfo tells it.
std::optional<QRect> ClientRect(XSession& x, const std::string& id)
{
    const ToolResult info = x.Run({"xwininfo", "-id", id});
    if (!info.ok)
        return std::nullopt;
    const auto field = [&](const std::string& name) -> std::optional<int> {
        const std::regex line(name + R"(:\s*(-?[0-9]+))");
        std::smatch m;
        if (!std::regex_search(info.output, m, line))
            return std::nullopt;
        return std::stoi(m[1]);
    };
    const auto left = field("Absolute upper-left X");
    const auto top = field("Absolute upper-left Y");
    const auto width = field("Width");
    const auto height = field("Height");
    if (!left || !top || !width || !height)
        return std::nullopt;
    return QRect(*left, *top, *width, *height);
}

// ---------------------------------------------------------------------------
// Scaled screens: with the text size at 150 % and 200 % the maze is the
// one a 96-dpi screen shows, in 11-pixel squares with the ring at the same
// place; only the title is larger, by the text size, and lower by as much.

TEST(ScaledScreens, ShowTheMazeOfNinetySixDpiAndAScaledTitle)
{
    if (const auto why = WhyNoServer(Server::Xvfb))
        GTEST_SKIP() << *why;
    int titleAt96 = 0;
    for (const int dpi : {96, 144, 192}) {
        SCOPED_TRACE("Xft.dpi " + std::to_string(dpi));
        Session x(FullHd.screen);
        ASSERT_TRUE(x.Ready()) << x.Error();
        const fs::path resources = x.Dir() / "Xresources";
        std::ofstream(resources) << "Xft.dpi: " << dpi << "\n";
        const ToolResult xrdb = x.Run({"xrdb", "-override", resources.string()});
        ASSERT_TRUE(xrdb.ok) << xrdb.error;
        ASSERT_TRUE(x.Launch({"--seed", "11"})) << x.Error();
        const auto launched = Clock::now();

        Faults faults;
        const QImage picture = AwaitFinalView(x, QRect(QPoint(), FullHd.screen), FullHd, launched, faults);
        ASSERT_FALSE(picture.isNull()) << x.Error();
        EXPECT_TRUE(faults.None()) << faults.Text();
        const auto lattice = FindLattice(picture, CentreOf(FullHd.screen));
        ASSERT_TRUE(lattice);
        EXPECT_EQ(lattice->size, Square);
        EXPECT_EQ(Mod(lattice->x - FullHd.left, Square), 0);
        EXPECT_EQ(Mod(lattice->y - FullHd.top, Square), 0);

        const QRect title = ForeignBox(picture);
        std::cout << "[   info   ] title at " << dpi << " dpi: " << title.width() << " x " << title.height()
                  << " at y " << title.top() << "\n";
        EXPECT_EQ(title.left(), 0);
        EXPECT_EQ(title.top(), static_cast<int>(std::nearbyint(4 * dpi / 96.0)));
        // 40 pixels at 96 dpi (the grab may lose a row of the label to a
        // glyph in the wall's black), and in proportion to the text size.
        EXPECT_NEAR(title.height(), 40 * dpi / 96.0, 1.5);
        if (dpi == 96)
            titleAt96 = title.height();
        else
            EXPECT_NEAR(title.height(), titleAt96 * dpi / 96.0, 2.0) << "at 96 dpi: " << titleAt96;
    }
}

// ---------------------------------------------------------------------------
// Two monitors side by side: DUMMY0, 1920 x 1080 and primary, and DUMMY1,
// 1280 x 1024 to its right, on Xorg's dummy driver.

const QRect LeftMonitor(0, 0, 1920, 1080);
const QRect RightMonitor(1920, 0, 1280, 1024);

class Monitors : public testing::Test {
protected:
    void SetUp() override
    {
        if (const auto why = WhyNoServer(Server::XorgDummy))
            GTEST_SKIP() << *why;
        for (const char* tool : {"xrandr", "xwininfo"})
            if (FindProgram(tool).empty())
                GTEST_SKIP() << tool << " is not installed";
    }

    static void Arrange(XSession& x)
    {
        ASSERT_TRUE(x.Ready()) << x.Error();
        ToolResult r = x.Run({"xrandr", "--addmode", "DUMMY1", "1280x1024"});
        ASSERT_TRUE(r.ok) << r.error << r.output;
        r = x.Run({"xrandr", "--output", "DUMMY0", "--mode", "1920x1080", "--pos", "0x0", "--primary", "--output",
                   "DUMMY1", "--mode", "1280x1024", "--pos", "1920x0"});
        ASSERT_TRUE(r.ok) << r.error << r.output;
    }

    static SessionOptions TwoMonitors()
    {
        SessionOptions options;
        options.screen = QSize(3200, 1080);
        options.server = Server::XorgDummy;
        return options;
    }
};

// The window opens on the monitor under the pointer, else on the one
// named, covers exactly that monitor, and shows there the maze sized and
// centred for it.
TEST_F(Monitors, WindowCoversTheMonitorUnderThePointerOrTheOneNamed)
{
    struct Case {
        const char* name;
        QPoint pointer;
        std::vector<std::string> args;
        QRect monitor;
    };
    const Case cases[] = {
        {"pointer on the right", {2500, 500}, {}, RightMonitor},
        {"pointer on the left", {100, 100}, {}, LeftMonitor},
        {"--screen DUMMY1, pointer on the left", {100, 100}, {"--screen", "DUMMY1"}, RightMonitor},
        {"--screen DUMMY0, pointer on the right", {2500, 500}, {"--screen", "DUMMY0"}, LeftMonitor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session x(TwoMonitors());
        Arrange(x);
        ASSERT_TRUE(x.Xdotool({"mousemove", std::to_string(c.pointer.x()), std::to_string(c.pointer.y())}).ok);
        ASSERT_TRUE(x.Launch(c.args)) << x.Error();
        const auto launched = Clock::now();
        const std::string id = WindowId(x);
        ASSERT_FALSE(id.empty()) << "the window never appeared";

        Faults faults;
        const QImage shown = AwaitFinalView(x, c.monitor, std::nullopt, launched, faults);
        ASSERT_FALSE(shown.isNull()) << x.Error();
        EXPECT_TRUE(faults.None()) << faults.Text();
        EXPECT_EQ(ClientRect(x, id), c.monitor);
        // The grid is sized to the monitor: one 12-pixel square a column,
        // less the ring, in odd counts; drawn centred.
        const auto layout = RingLayout(shown);
        ASSERT_TRUE(layout);
        const int columns = c.monitor.width() / 12 - (c.monitor.width() / 12 % 2 == 0 ? 1 : 0);
        const int rows = c.monitor.height() / 12 - (c.monitor.height() / 12 % 2 == 0 ? 1 : 0);
        EXPECT_EQ(layout->columns, columns);
        EXPECT_EQ(layout->rows, rows);
        EXPECT_LE(std::abs(2 * layout->left + layout->columns * Square - c.monitor.width()), 1);
        EXPECT_LE(std::abs(2 * layout->top + layout->rows * Square - c.monitor.height()), 1);
    }
}

// A name no monitor has is refused before any window opens, with status 2
// and one line that lists the monitors there are.
TEST_F(Monitors, UnknownScreenNameIsRefused)
{
    Session x(TwoMonitors());
    Arrange(x);
    ASSERT_TRUE(x.Launch({"--screen", "HDMI-1"})) << x.Error();
    const auto status = x.Program().Wait(StartTimeout);
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << DescribeStatus(*status);
    EXPECT_EQ(ReadFile(x.Dir() / "program.log"),
              "quorvane: no screen called \"HDMI-1\"; the screens are DUMMY0, DUMMY1\n");
}

// The window's monitor changes its mode to a larger one: the maximised
// window grows with it and at once shows the same maze, centred as before,
// in white all round. Then the other monitor is turned off, which changes
// the screen under the window: the window keeps its whole picture, with no
// black or stale area at any time.
TEST_F(Monitors, ModeChangesAndAMonitorTurnedOffLeaveTheWindowPainted)
{
    Session x(TwoMonitors());
    Arrange(x);
    const ToolResult smaller = x.Run({"xrandr", "--output", "DUMMY0", "--mode", "1280x1024"});
    ASSERT_TRUE(smaller.ok) << smaller.error;
    ASSERT_TRUE(x.Xdotool({"mousemove", "100", "100"}).ok);
    ASSERT_TRUE(x.Launch({"--seed", "12"})) << x.Error();
    const auto launched = Clock::now();
    const std::string id = WindowId(x);
    ASSERT_FALSE(id.empty()) << "the window never appeared";
    Faults faults;
    const QImage before = AwaitFinalView(x, QRect(0, 0, 1280, 1024), std::nullopt, launched, faults);
    ASSERT_FALSE(before.isNull()) << x.Error();
    ASSERT_TRUE(faults.None()) << faults.Text();
    std::optional<Layout> layout = RingLayout(before);
    ASSERT_TRUE(layout);

    const ToolResult larger = x.Run({"xrandr", "--output", "DUMMY0", "--mode", "1920x1080"});
    ASSERT_TRUE(larger.ok) << larger.error;
    layout->screen = LeftMonitor.size();
    auto changed = Clock::now();
    do {
        faults = Faults();
        const auto client = ClientRect(x, id);
        const QImage picture = x.Grab();
        ASSERT_TRUE(client && !picture.isNull()) << x.Error();
        if (*client != LeftMonitor)
            faults.Add("the window is not the monitor's size yet");
        else
            faults = FinalViewFaults(picture.copy(LeftMonitor), *layout);
    } while (!faults.None() && Clock::now() < changed + RepaintLimit);
    EXPECT_TRUE(faults.None()) << faults.Text();
    Report("grown with the monitor after", Clock::now() - changed);

    const ToolResult off = x.Run({"xrandr", "--output", "DUMMY1", "--off"});
    ASSERT_TRUE(off.ok) << off.error;
    changed = Clock::now();
    int grabs = 0;
    while (Clock::now() < changed + RepaintLimit) {
        const QImage picture = x.Grab();
        ASSERT_FALSE(picture.isNull()) << x.Error();
        const Faults now = FinalViewFaults(picture.copy(LeftMonitor), *layout);
        ASSERT_TRUE(now.None()) << "grab " << grabs << " after the change:" << now.Text();
        ++grabs;
    }
    EXPECT_GT(grabs, 1);
    EXPECT_FALSE(x.Program().Wait(0ms)) << "the program has ended";
}

// ---------------------------------------------------------------------------
// A framed window resized by the window manager shows the maze in its new
// size at once: where it grew, the new area is the white around the maze
// (the grid and the view stay); where it shrank, every pixel is still the
// maze's. Nothing shows the window's background or black.

TEST(Resizing, FramedWindowIsRepaintedAtOnce)
{
    if (const auto why = WhyNoServer(Server::Xvfb))
        GTEST_SKIP() << *why;
    Session x(FullHd.screen);
    ASSERT_TRUE(x.Ready()) << x.Error();
    ASSERT_TRUE(x.Launch({"--window", "640x480", "--seed", "13"})) << x.Error();
    const auto launched = Clock::now();
    const std::string id = WindowId(x);
    ASSERT_FALSE(id.empty()) << "the window never appeared";
    const auto first = ClientRect(x, id);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), QSize(640, 480));
    Faults faults;
    ASSERT_FALSE(AwaitFinalView(x, *first, Small, launched, faults).isNull()) << x.Error();
    ASSERT_TRUE(faults.None()) << faults.Text();

    const QSize sizes[] = {{1000, 700}, {400, 300}, {900, 650}, {500, 800}};
    for (const QSize size : sizes) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        const ToolResult resized =
            x.Xdotool({"windowsize", "--sync", id, std::to_string(size.width()), std::to_string(size.height())});
        ASSERT_TRUE(resized.ok) << resized.error;
        const auto sent = Clock::now();
        Faults now;
        do {
            now = Faults();
            const auto client = ClientRect(x, id);
            const QImage picture = x.Grab();
            ASSERT_TRUE(client && !picture.isNull()) << x.Error();
            if (client->size() != size) {
                now.Add("the client is " + std::to_string(client->width()) + "x" + std::to_string(client->height()));
                continue;
            }
            const QImage part = picture.copy(*client);
            const QRect title = ForeignBox(part);
            if (title.isEmpty() || title.left() != 0 || title.top() > LabelTopMax)
                now.Add("no title in the corner");
            const QRect maze = Small.Maze();
            for (int y = 0; y < part.height(); ++y)
                for (int x0 = 0; x0 < part.width(); ++x0) {
                    if (title.contains(x0, y))
                        continue;
                    const QRgb pixel = PixelAt(part, x0, y);
                    if (!maze.contains(x0, y) && PaintOf(pixel) != Paint::Space)
                        now.Add("around the maze", x0, y, pixel);
                    else if (PaintOf(pixel) == Paint::Foreign)
                        now.Add("in the maze", x0, y, pixel);
                }
        } while (!now.None() && Clock::now() < sent + RepaintLimit);
        EXPECT_TRUE(now.None()) << now.Text();
        Report("repainted after", Clock::now() - sent);
    }
    EXPECT_FALSE(x.Program().Wait(0ms)) << "the program has ended";
}

// ---------------------------------------------------------------------------
// Wayland: the program runs on Weston through Qt's wayland platform, its run
// ends on a small output, --save writes the finished picture, the output
// shows it, and a request to quit closes it with status 0. The picture is the one a run without a
// window makes for the output's size in device pixels: on an output of
// scale 2 the grid has twice the squares each way, not the same.

// The saved picture at scale 4: a ring of blue squares and inside only
// walls and trails, every passage marked.
std::string FinishedPictureFault(const fs::path& file)
{
    constexpr int Scale = 4;
    const QImage image = QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
    if (image.isNull() || image.width() % Scale != 0 || image.height() % Scale != 0)
        return "not a picture of whole squares";
    const int columns = image.width() / Scale;
    const int rows = image.height() / Scale;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const QRgb pixel = PixelAt(image, c * Scale, r * Scale);
            const Paint paint = PaintOf(pixel);
            const bool edge = r == 0 || c == 0 || r == rows - 1 || c == columns - 1;
            if (edge != (paint == Paint::Edge) || paint == Paint::Space || paint == Paint::Head ||
                paint == Paint::Foreign)
                return "square c=" + std::to_string(c + 1) + " r=" + std::to_string(r + 1) + " is " + Describe(pixel);
        }
    return {};
}

// What keeps the screen from showing the finished picture `saved` (at
// scale 4): the final view's faults, or a square outside the label whose
// colour is not the saved square's.
std::string ShownPictureFault(const QImage& screen, const QImage& saved)
{
    constexpr int Scale = 4;
    if (screen.isNull())
        return "no screenshot";
    const std::optional<Layout> layout = RingLayout(screen);
    if (!layout)
        return "no blue ring of whole squares on the screen";
    if (saved.size() != QSize(layout->columns, layout->rows) * Scale)
        return "the screen shows a grid of another size than the picture";
    if (const Faults faults = FinalViewFaults(screen, *layout); !faults.None())
        return faults.Text();
    const QRect label = ForeignBox(screen);
    for (int r = 1; r <= layout->rows; ++r)
        for (int c = 1; c <= layout->columns; ++c) {
            const QRect square = layout->SquareRect(c, r);
            if (square.intersects(label))
                continue;
            const QRgb shown = PixelAt(screen, square.center().x(), square.center().y());
            const QRgb kept = PixelAt(saved, (c - 1) * Scale, (r - 1) * Scale);
            if (shown != kept)
                return "square c=" + std::to_string(c) + " r=" + std::to_string(r) + " shows " + Describe(shown) +
                       ", the picture has " + Describe(kept);
        }
    return {};
}

// The run without a window for a client of `size`.
bool Render(const fs::path& file, QSize size, const std::string& seed, const fs::path& log)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    Process render(Command{{QUORVANE_EXE, "--render", file.string(), "--size",
                            std::to_string(size.width()) + "x" + std::to_string(size.height()), "--seed", seed},
                           env,
                           log});
    const auto status = render.Wait(RunTimeout);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

TEST(OnWayland, RunEndsAndSavesTheFinishedPictureAndQuits)
{
    if (const auto why = WestonSession::WhyNot())
        GTEST_SKIP() << *why;
    const QSize output(400, 300);   // wide enough that the title takes under half
    for (const int scale : {1, 2}) {
        SCOPED_TRACE("output scale " + std::to_string(scale));
        Wayland w(output, scale);
        ASSERT_TRUE(w.Ready()) << w.Error();
        const fs::path saved = w.Dir() / "finished.png";
        ASSERT_TRUE(w.Launch({"--seed", "14", "--save", saved.string()})) << w.Error();
        const auto launched = Clock::now();
        WaitFor(launched + RunTimeout, PollInterval, [&] { return fs::exists(saved) || w.Program().Wait(0ms); });
        ASSERT_TRUE(fs::exists(saved)) << "no picture";
        Report("run ended after", Clock::now() - launched);
        EXPECT_EQ(FinishedPictureFault(saved), "");
        // And the compositor shows it, in device pixels.
        const QImage picture = QImage(QString::fromStdString(saved.string())).convertToFormat(QImage::Format_RGB32);
        std::string shown;
        WaitFor(Clock::now() + SettleTimeout, PollInterval, [&] {
            shown = ShownPictureFault(w.Screenshot(), picture);
            return shown.empty();
        });
        EXPECT_EQ(shown, "");

        ASSERT_FALSE(w.Program().Wait(0ms)) << "the window closed by itself";
        ::kill(w.Program().Pid(), SIGTERM);
        const auto status = w.Program().Wait(CloseLimit);
        ASSERT_TRUE(status) << "still running after the request to quit";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeStatus(*status);

        const fs::path rendered = w.Dir() / "rendered.png";
        ASSERT_TRUE(Render(rendered, output * scale, "14", w.Dir() / "render.log"));
        EXPECT_TRUE(ReadFile(saved) == ReadFile(rendered)) << "the window's run is not the run for its device size";
    }
}

}  // namespace
