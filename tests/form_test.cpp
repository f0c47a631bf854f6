#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "Unit1.h"
#include "colours.h"
#include "error_box.h"
#include "geometry_printing.h"
#include "shown_window.h"
#include "window.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool StartedUp(TForm1& form, int timeoutMs = 10000)
{
    return QTest::qWaitFor([&] { return form.WheelAttached(); }, timeoutMs);
}

// The start-up sequence runs once, half a second after showing, even when
// building takes longer than the timer's interval; until the intro draws,
// the window shows only its background and the label.
TEST(StartUp, BuildsCentresAndReleasesTheMiceOnce)
{
    maze::DefaultRandom random{99};
    FormWindow window(&random);
    TForm1& form = window.Form();
    int runs = 0;
    const auto build = form.TimerInit.OnTimer;
    form.TimerInit.OnTimer = [&] {
        ++runs;
        std::this_thread::sleep_for(1200ms);   // a slow build: longer than two intervals
        build();
    };
    window.ShowMaximised();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.size() == QSize(1920, 1080); }, 5000)) << window.size().width();
    EXPECT_TRUE(window.isFullScreen() || window.isMaximized());
    EXPECT_TRUE(form.TimerInit.Enabled());
    EXPECT_FALSE(form.TimerTopi.Enabled());
    EXPECT_FALSE(form.WheelAttached());
    EXPECT_FALSE(form.Image1.HasBitmap());
    EXPECT_FALSE(form.Image2.HasBitmap());
    const QImage before = window.grab().toImage();
    const QColor background = window.palette().color(QPalette::Button);
    EXPECT_EQ(before.pixelColor(1000, 600), background);
    EXPECT_EQ(before.pixelColor(1919, 1079), background);
    EXPECT_EQ(window.Title().pos(), QPoint(0, 4));
    EXPECT_EQ(window.Title().text(), "Quorvane");
    EXPECT_EQ(window.Title().font().pixelSize(), 40);

    ASSERT_TRUE(StartedUp(form));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(form.grid.totc, 157);
    EXPECT_EQ(form.grid.totr, 87);
    EXPECT_EQ(form.view.blocksize, 11);
    EXPECT_EQ(form.view.offsetx, 85);
    EXPECT_EQ(form.view.offsety, 51);
    EXPECT_TRUE(form.Image1.Visible());   // twenty flips from Image1 visible
    EXPECT_FALSE(form.Image2.Visible());
    EXPECT_FALSE(form.TimerInit.Enabled());
    EXPECT_TRUE(form.TimerTopi.Enabled());
    EXPECT_EQ(form.mice.dariempire, 6707);

    const QImage frame = Image(form.Image1.GetBitmap());
    EXPECT_EQ(frame.pixel(85, 51), qRgb(0, 0, 255));
    EXPECT_EQ(frame.pixel(1833, 1029), qRgb(0, 0, 255));
    EXPECT_EQ(frame.pixel(84, 51), qRgb(255, 255, 255));
    EXPECT_EQ(frame.pixel(1834, 1029), qRgb(255, 255, 255));
    EXPECT_EQ(frame.pixel(96, 62), qRgb(0, 0, 0));   // the wall ring inside the edge

    const int32_t unmarked = form.mice.dariempire;
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.mice.dariempire < unmarked; }, 5000)) << "the mice do not run";
    EXPECT_EQ(runs, 1);
}

// Client areas from a single pixel up to 8K neither hang nor crash: small
// ones get the smallest grid, and the run still ends.
TEST(ClientSizes, AnySizeBuildsAndRuns)
{
    const QSize sizes[] = {{1, 1}, {50, 40}, {83, 59}, {131, 131}, {144, 60}, {300, 200}, {7680, 4320}};
    for (const QSize size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        maze::DefaultRandom random;
        random.Seed(static_cast<uint64_t>(size.width()));
        FormWindow window(&random);
        TForm1& form = window.Form();
        window.show();
        window.resize(size);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.size() == size; }, 5000));
        form.TimerInit.SetEnabled(false);
        ASSERT_EQ(window.size(), size);
        form.GenerateMaze();
        form.IntroZoom();
        form.PlaceMice();
        form.TimerTopi.SetEnabled(false);
        EXPECT_GE(form.grid.totc, maze::MinInner);
        EXPECT_EQ(form.view.blocksize, 11);
        const int steps = size.width() > 2000 ? 100 : 1'000'000;
        for (int i = 0; i < steps && form.mice.dariempire > 0; ++i)
            form.TimerTopiTimer();
        if (size.width() <= 2000) {
            EXPECT_EQ(form.mice.dariempire, 0);
        }
    }
}

// Closing the window at any moment ends the message loop within a second,
// with status 0, and leaves no worker behind.
TEST(Closing, EndsTheLoopAtAnyMoment)
{
    for (int moment : {100, 700, 2500}) {
        SCOPED_TRACE(moment);
        auto window = std::make_unique<FormWindow>();
        window->ShowMaximised();
        Clock::time_point closed;
        QTimer::singleShot(moment, window.get(), [&] {
            closed = Clock::now();
            window->close();
        });
        const int status = QApplication::exec();
        window.reset();
        EXPECT_EQ(status, 0);
        EXPECT_LT(Clock::now() - closed, 1s);
    }
}

// The walls of the form's grid, one character a square: what a maze is,
// whatever the mice have marked since.
std::string Walls(const maze::Grid& grid)
{
    std::string walls;
    for (const char16_t ch : grid.Lab)
        walls += ch == maze::Wall ? '#' : '.';
    return walls;
}

// A looping form carves a new maze for each run once the pause after the
// last one is over. The first maze comes from the seed and the others go
// on with its sequence, so one seed gives one series of mazes; each
// differs from the one before.
TEST(Loop, CarvesANewMazeAfterEachPauseTheSameSeriesForOneSeed)
{
    constexpr int Mazes = 3;
    constexpr auto Pause = 200ms;
    const auto series = [&](uint64_t seed) {
        maze::DefaultRandom random;
        random.Reseed(seed);
        FormWindow window(&random);
        TForm1& form = window.Form();
        form.TimerTopi.SetInterval(1);
        form.SetLoop(Pause);
        std::vector<std::string> mazes;
        std::vector<Clock::time_point> finished;
        std::vector<Clock::time_point> built;
        const auto build = form.TimerInit.OnTimer;
        form.TimerInit.OnTimer = [&] {
            built.push_back(Clock::now());
            build();
        };
        QObject::connect(&window, &FormWindow::RunFinished, [&] {
            finished.push_back(Clock::now());
            mazes.push_back(Walls(form.grid));
        });
        window.ShowFramed(QSize(200, 160));
        EXPECT_TRUE(QTest::qWaitFor([&] { return mazes.size() == Mazes; }, 60000));
        for (size_t i = 1; i < mazes.size(); ++i) {
            EXPECT_NE(mazes[i], mazes[i - 1]) << "maze " << i + 1;
            EXPECT_GE(built.at(i) - finished.at(i - 1), Pause) << "maze " << i + 1;
        }
        return mazes;
    };
    const std::vector<std::string> first = series(5);
    EXPECT_EQ(series(5), first);
}

// Counts the intro's page flips, each of which shows one surface to the
// window (whether or not the window itself is still shown), and
// queues the window's close at the first: the intro's own event servicing
// after that frame delivers it.
class IntroCloser {
public:
    explicit IntroCloser(WatchedWindow& window)
    {
        window.onFlip = [this, &window](const view::Surface&) {
            // Before the maze exists nothing is flipped in.
            if (window.Form().grid.Size() > 0 && ++flips == 1)
                QMetaObject::invokeMethod(&window, [&window] { window.close(); }, Qt::QueuedConnection);
        };
    }
    int flips = 0;
};

// A close taken during the intro ends it at once: no frame is drawn after
// it, and the loop ends with status 0. The biggest window has the slowest
// frames, and without this they would hold up the exit for a second.
TEST(Closing, DuringTheIntroDrawsNoFurtherFrame)
{
    for (const QSize size : {QSize(640, 480), QSize(7680, 4320)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        maze::DefaultRandom random{3};
        WatchedWindow window(&random);
        IntroCloser closer(window);
        window.ShowFramed(size);
        EXPECT_EQ(QApplication::exec(), 0);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(closer.flips, 1);
    }
}

// A form whose start-up has run, with the mouse timer stopped so that the
// test takes the steps itself.
struct Stepped {
    Stepped()
    {
        window.ShowMaximised();
        started = StartedUp(form);
        form.TimerTopi.SetEnabled(false);
    }
    // Marks every passage, so that the next step ends the run.
    void MarkEverything()
    {
        for (char16_t& ch : form.grid.Lab)
            if (ch == maze::Space)
                ch = char16_t{1};
        form.mice.dariempire = 0;
    }
    maze::DefaultRandom random{17};
    FormWindow window{&random};
    TForm1& form = window.Form();
    bool started = false;
};

// What the window system has been handed for the window: the offscreen
// platform grabs it from the window's backing store.
QImage OnScreen(QWidget& window)
{
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// A step's squares reach the screen within a frame, and the step that ends
// the run hands its own over before it returns: after either, the window
// shows the visible surface's bitmap.
TEST(MouseStep, ItsSquaresReachTheScreen)
{
    Stepped s;
    ASSERT_TRUE(s.started);
    s.window.Title().hide();
    const auto shown = [&] { return OnScreen(s.window) == Image(s.form.VisibleSurface().GetBitmap()); };
    for (int step = 1; step <= 30; ++step) {
        s.form.TimerTopiTimer();
        ASSERT_TRUE(QTest::qWaitFor(shown, 5000)) << "step " << step;
    }
    s.MarkEverything();
    s.form.TimerTopiTimer();
    EXPECT_TRUE(s.form.VisibleSurface().Pending().empty());
    EXPECT_TRUE(QTest::qWaitFor(shown, 5000));
}

TEST(MouseStep, IsDroppedWhileWipIsHeld)
{
    Stepped s;
    ASSERT_TRUE(s.started);
    const auto topi = s.form.mice.Topi;
    const auto lab = s.form.grid.Lab;
    s.form.WIP = true;
    s.form.TimerTopiTimer();
    EXPECT_EQ(s.form.grid.Lab, lab);
    for (int n = 1; n <= mice::MouseCount; ++n) {
        const mice::TTopo& before = topi[static_cast<size_t>(n - 1)];
        EXPECT_EQ(s.form.mice.Mouse(n).pos, before.pos) << "mouse " << n;
        EXPECT_EQ(s.form.mice.Mouse(n).wait, before.wait) << "mouse " << n;   // no countdown ran
    }
    EXPECT_TRUE(s.form.WIP);
}

// The step that ends the run stops the timer and repaints every mouse's
// own square in its trail colour, even where another mouse marked it: no
// red head is left on screen.
TEST(MouseStep, EndOfRunLeavesNoRedHead)
{
    Stepped s;
    ASSERT_TRUE(s.started);
    s.form.TimerTopi.SetEnabled(true);
    // Two mice on one square: the later one's colour must win there.
    s.form.mice.Mouse(2).pos = s.form.mice.Mouse(1).pos;
    s.form.mice.Mouse(2).wait = 1;
    s.form.mice.Mouse(1).wait = 1;
    s.MarkEverything();
    QSignalSpy finished(&s.window, &FormWindow::RunFinished);
    s.form.TimerTopiTimer();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(s.form.TimerTopi.Enabled());

    const QImage frame = Image(s.form.VisibleSurface().GetBitmap());
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            ASSERT_NE(frame.pixel(x, y), qRgb(255, 0, 0)) << x << "," << y;
    for (int n = 1; n <= mice::MouseCount; ++n) {
        const mice::TTopo& m = s.form.mice.Mouse(n);
        bool sharedWithLater = false;
        for (int o = n + 1; o <= mice::MouseCount; ++o)
            sharedWithLater = sharedWithLater || s.form.mice.Mouse(o).pos == m.pos;
        if (sharedWithLater)
            continue;
        const view::Point p = view::SquareAt(s.form.grid, s.form.view, m.pos);
        EXPECT_EQ(frame.pixel(p.x + 5, p.y + 5), view::ToRgb(m.color)) << "mouse " << n;
    }
}

// An error escaping the mouse step while it holds WIP is shown with its
// text, and WIP is released: the wheel still zooms afterwards.
TEST(Errors, ReleaseWipWhenTheStepIsCutShort)
{
    Stepped s;
    ASSERT_TRUE(s.started);
    s.MarkEverything();
    QObject::connect(&s.window, &FormWindow::RunFinished, [] { throw std::runtime_error("cut short"); });
    ErrorBoxWatcher box;
    s.form.TimerTopi.SetEnabled(true);   // the step runs as the timer's handler
    ASSERT_TRUE(QTest::qWaitFor([&] { return !box.shown.isEmpty(); }, 5000));
    EXPECT_EQ(box.shown, "cut short");
    EXPECT_FALSE(s.form.WIP);
    const int32_t size = s.form.view.blocksize;
    s.form.FormMouseWheelDown();
    EXPECT_EQ(s.form.view.blocksize, size + view::ZoomStep);
}

// An error escaping the mouse step is shown with its text; the run goes on
// and WIP is free again.
TEST(Errors, AreShownAndTheTimerKeepsRunning)
{
    maze::DefaultRandom random{3};
    FormWindow window(&random);
    TForm1& form = window.Form();
    window.ShowMaximised();
    ASSERT_TRUE(StartedUp(form));
    int calls = 0;
    const auto step = form.TimerTopi.OnTimer;
    form.TimerTopi.OnTimer = [&] {
        step();
        if (++calls == 3)
            throw std::runtime_error("grid index out of range");
    };
    ErrorBoxWatcher box;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !box.shown.isEmpty(); }, 5000));
    EXPECT_EQ(box.shown, "grid index out of range");
    const int after = calls;
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls > after + 5; }, 5000));
    EXPECT_TRUE(form.TimerTopi.Enabled());
    EXPECT_FALSE(form.WIP);
}

// The picture a full repaint of the form's current view gives, drawn
// afresh on a surface of the client's size.
// The maze of the current view with each mouse's square red (heads) or in
// its trail colour (the finished picture).
enum class Mice { Heads, Trails };

QImage FreshPicture(FormWindow& window, Mice mice)
{
    TForm1& form = window.Form();
    view::Surface surface;
    surface.SetSize(window.ClientSize());
    form.DrawMaze(surface);
    for (int n = 1; n <= mice::MouseCount; ++n)
        form.DrawMouse(surface, n, mice == Mice::Heads);
    return Image(surface.GetBitmap());
}

// Size changes after the maze is shown (a monitor's mode changed, a tiling
// window manager, the user resizing a window): the surfaces take the new
// size and show the current view at once, heads included while the run
// goes on, without waiting for a pan; the grid and the run stay.
TEST(SizeChanges, RepaintTheCurrentViewAtOnce)
{
    maze::DefaultRandom random{23};
    FormWindow window(&random);
    TForm1& form = window.Form();
    form.TimerInit.SetEnabled(false);
    window.ShowFramed(QSize(640, 480));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    form.TimerInit.SetEnabled(false);
    form.GenerateMaze();
    form.IntroZoom();
    form.PlaceMice();
    form.TimerTopi.SetEnabled(false);
    for (int i = 0; i < 40; ++i)
        form.TimerTopiTimer();
    const maze::Grid grid = form.grid;
    const view::Geometry view = form.view;

    const QColor background = window.palette().color(QPalette::Button);
    for (const QSize size : {QSize(1000, 700), QSize(400, 300), QSize(1200, 350), QSize(1200, 900)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        window.resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() == size; }, 5000));
        // Nothing else ran in between: the visible surface already holds
        // the new frame.
        const QImage shown = Image(form.VisibleSurface().GetBitmap());
        EXPECT_TRUE(form.VisibleSurface().HasBitmap());
        ASSERT_EQ(shown.size(), size);
        EXPECT_EQ(shown, FreshPicture(window, Mice::Heads));
        EXPECT_EQ(form.grid.Lab, grid.Lab);
        EXPECT_EQ(form.view.offsetx, view.offsetx);
        EXPECT_EQ(form.view.blocksize, view.blocksize);

        const QImage screen = window.grab().toImage();
        const QRect title = window.Title().geometry();
        for (int y = 0; y < screen.height(); y += 3) {
            for (int x = 0; x < screen.width(); x += 3) {
                if (!title.contains(x, y)) {
                    ASSERT_NE(screen.pixelColor(x, y), background) << x << "," << y;
                }
            }
        }
    }

    // The run goes on on the new size: the mice go on marking squares.
    const std::u16string marked = form.grid.Lab;
    form.TimerTopi.SetEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.grid.Lab != marked; }, 5000));
    form.TimerTopi.SetEnabled(false);

    // After the run the picture stays as the last step left it: no head
    // comes back, and each mouse's square keeps its trail colour.
    for (char16_t& ch : form.grid.Lab)
        if (ch == maze::Space)
            ch = char16_t{1};
    form.mice.dariempire = 0;
    form.TimerTopiTimer();
    window.resize(700, 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() == QSize(700, 500); }, 5000));
    EXPECT_EQ(Image(form.VisibleSurface().GetBitmap()), FreshPicture(window, Mice::Trails));
}

// Before the maze exists a size change paints nothing: the window keeps
// its background and the title until the intro's first frame.
TEST(SizeChanges, BeforeTheMazeLeaveTheBackground)
{
    FormWindow window;
    TForm1& form = window.Form();
    form.TimerInit.SetEnabled(false);
    window.ShowFramed(QSize(640, 480));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    form.TimerInit.SetEnabled(false);
    window.resize(800, 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() == QSize(800, 600); }, 5000));
    EXPECT_FALSE(form.Image1.HasBitmap());
    EXPECT_FALSE(form.Image2.HasBitmap());
    EXPECT_EQ(form.Image1.DeviceSize(), (view::Size{800, 600}));
}

}  // namespace
