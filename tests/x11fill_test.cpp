// Squares drawn straight on an X11 window: colours as pixels of windows of
// different visuals, and the form's window on a real X server (an Xvfb of
// the test's own, started before the application object), where what the
// server shows must always end up as the form's picture.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include "Unit1.h"
#include "desktop.h"
#include "shown_window.h"
#include "window.h"
#include "x11fill.h"
#include "xsession.h"

namespace {

using Format = platform::X11Fill::PixelFormat;

TEST(X11Fill, LaysColoursOutInTheWindowsPixelFormat)
{
    const Format rgb24{0xFF0000, 0x00FF00, 0x0000FF, 0};
    const Format bgr24{0x0000FF, 0x00FF00, 0xFF0000, 0};
    const Format argb32{0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000};
    const Format rgb565{0xF800, 0x07E0, 0x001F, 0};
    const Format rgb30{0x3FF00000, 0x000FFC00, 0x000003FF, 0};
    const struct {
        const char* name;
        Format format;
        uint32_t rgb;
        uint32_t pixel;
    } cases[] = {
        {"24-bit RGB, a trail", rgb24, 0x61C3A0, 0x61C3A0},
        {"24-bit BGR, red", bgr24, 0xFF0000, 0x0000FF},
        {"24-bit BGR, a trail", bgr24, 0x61C3A0, 0xA0C361},
        {"32-bit with alpha, white", argb32, 0xFFFFFF, 0xFFFFFFFF},
        {"32-bit with alpha, black", argb32, 0x000000, 0xFF000000},
        {"16-bit, white", rgb565, 0xFFFFFF, 0xFFFF},
        {"16-bit, blue", rgb565, 0x0000FF, 0x001F},
        {"16-bit, a trail", rgb565, 0x61C3A0, (0x61u >> 3 << 11) | (0xC3u >> 2 << 5) | (0xA0u >> 3)},
        {"30-bit, white", rgb30, 0xFFFFFF, 0x3FFFFFFF & ~0x00300C03u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.format.Pixel(c.rgb), c.pixel) << c.name;
}

constexpr int TimeoutMs = 10000;
const QSize Client(400, 300);
// Colours no square has before the mice run.
constexpr view::Pixel Magenta = 0xFFFF00FF;
constexpr view::Pixel Teal = 0xFF008080;

// What the X server shows of the window, read back from the server.
QImage OnServer(FormWindow& window)
{
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The image with `area` blacked out.
QImage Masked(QImage image, const QRect& area)
{
    if (!area.isEmpty())
        QPainter(&image).fillRect(area, Qt::black);
    return image;
}

xcb_connection_t* Connection()
{
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Unmaps or maps the window on the server behind the toolkit's back, as a
// window manager does when it minimises and restores it: the toolkit still
// has the window shown, and takes it as not exposed until it is mapped
// again, when the server sends an expose and the toolkit shows its own
// copy of the window again.
void SetMapped(FormWindow& window, bool mapped)
{
    xcb_connection_t* connection = Connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    if (mapped)
        xcb_map_window(connection, id);
    else
        xcb_unmap_window(connection, id);
    xcb_flush(connection);
}

// Covers `area` of the window (in its pixels) with a black window of its
// own and takes that away again, as a window dragged across it does: the
// server loses what the window showed there and sends it an expose of
// just that area.
void CoverAndUncover(FormWindow& window, const QRect& area)
{
    xcb_connection_t* connection = Connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, screen->root, static_cast<int16_t>(area.x()),
                                              static_cast<int16_t>(area.y())),
        nullptr);
    ASSERT_NE(at, nullptr);
    const xcb_window_t cover = xcb_generate_id(connection);
    const uint32_t values[] = {screen->black_pixel, 1};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, cover, screen->root, at->dst_x, at->dst_y,
                      static_cast<uint16_t>(area.width()), static_cast<uint16_t>(area.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    std::free(at);
    xcb_map_window(connection, cover);
    xcb_destroy_window(connection, cover);
    xcb_flush(connection);
}

// The regions the widget is asked to paint while it is watched.
class PaintSpy : public QObject {
public:
    explicit PaintSpy(QWidget& widget) : widget_(widget) { widget_.installEventFilter(this); }
    ~PaintSpy() override { widget_.removeEventFilter(this); }
    PaintSpy(const PaintSpy&) = delete;
    PaintSpy& operator=(const PaintSpy&) = delete;

    QRegion painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &widget_ && event->type() == QEvent::Paint)
            painted |= static_cast<QPaintEvent*>(event)->region();
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& widget_;
};

// The form's window on the X server with squares going straight to it:
// the maze built and shown, the mice placed and their timer stopped so
// that the test takes the steps itself, and the server showing the
// picture.
class OnX : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (const auto why = harness::WhyNoServer(harness::Server::Xvfb)) {
            why_ = *why;
            return;
        }
        session_ = std::make_unique<harness::XSession>(
            harness::SessionOptions{QSize(800, 600), harness::Server::Xvfb, {}, false});
        if (!session_->Ready()) {
            why_ = "no X server: " + session_->Error();
            return;
        }
        ::unsetenv("WAYLAND_DISPLAY");
        for (const std::string& variable : session_->Environment()) {
            const size_t is = variable.find('=');
            ::setenv(variable.substr(0, is).c_str(), variable.substr(is + 1).c_str(), 1);
        }
        platform::UseDevicePixels();
        application_ = std::make_unique<QApplication>(argc_, argv_);
    }

    static void TearDownTestSuite()
    {
        application_.reset();
        session_.reset();
    }

    void SetUp() override
    {
        if (!application_)
            GTEST_SKIP() << why_;
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        fill = platform::X11Fill::ForApplication();
        ASSERT_NE(fill, nullptr);
        window.emplace(&random);
        window->SetDirectFill(fill.get());
        TForm1& form = Form();
        form.TimerInit.SetEnabled(false);
        window->ShowFramed(Client);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&*window, TimeoutMs));
        ASSERT_EQ(window->devicePixelRatioF(), 1.0);
        form.TimerInit.SetEnabled(false);
        form.GenerateMaze();
        form.IntroZoom();
        form.PlaceMice();
        form.TimerTopi.SetEnabled(false);
    }

    void TearDown() override { window.reset(); }

    TForm1& Form() { return window->Form(); }
    QImage Picture() { return Image(Form().VisibleSurface().GetBitmap()); }
    // Whether the server comes to show the picture, but for what the title
    // covers while it is shown.
    bool ServerShowsThePicture()
    {
        const QRect title = window->Title().isVisible() ? window->Title().geometry() : QRect();
        return QTest::qWaitFor([&] { return Masked(OnServer(*window), title) == Masked(Picture(), title); },
                               TimeoutMs);
    }
    // Fills the squares on the visible surface and has the window show
    // them, as the form's hand-over does.
    void ShowFilled(const std::vector<std::pair<view::Rect, view::Pixel>>& squares)
    {
        view::Surface& surface = Form().VisibleSurface();
        for (const auto& [rect, pixel] : squares)
            surface.FillRect(rect, pixel);
        window->ShowSquares(surface, surface.Pending(), form::Settle::Drawn);
        surface.DropPending();
    }

    maze::DefaultRandom random{41};
    std::unique_ptr<platform::X11Fill> fill;
    std::optional<FormWindow> window;

private:
    static inline int argc_ = 1;
    static inline char arg0_[] = "x11fill_test";
    static inline char* argv_[] = {arg0_, nullptr};
    static inline std::string why_;
    static inline std::unique_ptr<harness::XSession> session_;
    static inline std::unique_ptr<QApplication> application_;
};

// Squares the title covers are not drawn straight, which would draw over
// the title: they wait for the toolkit, which paints the part of them the
// title leaves open. The others are on the server as soon as they are
// shown.
TEST_F(OnX, SquaresUnderTheTitleWaitForTheToolkit)
{
    ASSERT_TRUE(ServerShowsThePicture());
    const QRect title = window->Title().geometry();
    const QImage before = OnServer(*window);
    const view::Rect open{300, 200, 11, 11};
    // Its top rows under the title, the others below it.
    const view::Rect covered{title.x() + 5, title.bottom() - 3, 11, 11};
    const QRect overlap = title & QRect(covered.x, covered.y, covered.width, covered.height);
    const QPoint below(covered.x + 5, covered.Bottom() - 1);
    ASSERT_FALSE(overlap.isEmpty());
    ASSERT_FALSE(title.contains(below));
    ASSERT_NE(before.pixel(below), Teal);
    ShowFilled({{open, Magenta}, {covered, Teal}});

    const QImage now = OnServer(*window);
    EXPECT_EQ(now.pixel(open.x + 5, open.y + 5), Magenta);
    EXPECT_EQ(fill->Behind(), QRegion(open.x, open.y, open.width, open.height));
    EXPECT_EQ(now.pixel(below), before.pixel(below)) << "drawn straight";
    EXPECT_EQ(now.copy(overlap), before.copy(overlap)) << "drawn over the title";

    EXPECT_TRUE(QTest::qWaitFor([&] { return OnServer(*window).pixel(below) == Teal; }, TimeoutMs));
    EXPECT_EQ(OnServer(*window).copy(overlap), before.copy(overlap));
    EXPECT_TRUE(ServerShowsThePicture());
}

// A window that is not exposed refuses squares drawn straight; they go
// through the toolkit, and the window shows them once it is exposed again,
// though the toolkit shows the rest from its copy of the window then.
TEST_F(OnX, RefusedSquaresGoThroughTheToolkit)
{
    window->Title().hide();
    ASSERT_TRUE(ServerShowsThePicture());
    SetMapped(*window, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->windowHandle()->isExposed(); }, TimeoutMs));
    ASSERT_TRUE(window->isVisible());

    const view::Rect first{100, 100, 11, 11};
    const view::Rect second{200, 150, 11, 11};
    EXPECT_FALSE(fill->Fill(*window, {{first, Magenta}}));
    ShowFilled({{first, Magenta}, {second, Teal}});
    EXPECT_TRUE(fill->Behind().isEmpty());

    SetMapped(*window, true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&*window, TimeoutMs));
    EXPECT_TRUE(ServerShowsThePicture());
    const QImage shown = OnServer(*window);
    EXPECT_EQ(shown.pixel(first.x + 5, first.y + 5), Magenta);
    EXPECT_EQ(shown.pixel(second.x + 5, second.y + 5), Teal);
}

// Squares drawn straight are missing from the toolkit's copy of the
// window. The picture settles when the run ends: the copy is brought up to
// date, nothing is owed to it any more, and an expose, which shows the copy
// again, shows the finished picture.
TEST_F(OnX, TheEndOfTheRunBringsTheToolkitsCopyUpToDate)
{
    window->Title().hide();
    ASSERT_TRUE(ServerShowsThePicture());
    TForm1& form = Form();
    for (int step = 0; step < 30; ++step)
        form.TimerTopiTimer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.VisibleSurface().Pending().empty(); }, TimeoutMs));
    ASSERT_FALSE(fill->Behind().isEmpty()) << "no square went straight to the window";
    ASSERT_TRUE(ServerShowsThePicture());

    for (char16_t& ch : form.grid.Lab)
        if (ch == maze::Space)
            ch = char16_t{1};
    form.mice.dariempire = 0;
    form.TimerTopiTimer();
    ASSERT_FALSE(form.HeadsShown()) << "the run did not end";
    EXPECT_TRUE(fill->Behind().isEmpty());
    EXPECT_TRUE(ServerShowsThePicture());

    SetMapped(*window, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->windowHandle()->isExposed(); }, TimeoutMs));
    SetMapped(*window, true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&*window, TimeoutMs));
    EXPECT_TRUE(ServerShowsThePicture());
}

// An expose shows the toolkit's copy again in the exposed area only: the
// squares drawn straight there are repainted into it, and nothing else;
// squares drawn straight elsewhere are still owed, and repainted when
// their own part of the window is exposed.
TEST_F(OnX, AnExposeRepaintsTheSquaresOwedInTheExposedAreaOnly)
{
    window->Title().hide();
    ASSERT_TRUE(ServerShowsThePicture());
    const view::Rect here{40, 40, 11, 11};
    const view::Rect there{300, 200, 11, 11};
    ShowFilled({{here, Magenta}, {there, Teal}});
    const QRect hereArea(20, 20, 60, 60);
    const QRect thereArea(280, 180, 60, 60);
    const QRect thereSquare(there.x, there.y, there.width, there.height);
    ASSERT_EQ(OnServer(*window).pixel(here.x + 5, here.y + 5), Magenta);

    {
        PaintSpy spy(*window);
        CoverAndUncover(*window, hereArea);
        EXPECT_TRUE(ServerShowsThePicture());
        EXPECT_EQ(OnServer(*window).pixel(here.x + 5, here.y + 5), Magenta);
        EXPECT_FALSE(spy.painted.isEmpty()) << "the square exposed was not repainted";
        EXPECT_TRUE((spy.painted - QRegion(hereArea)).isEmpty())
            << "repainted outside the exposed area: " << spy.painted.boundingRect().width() << "x"
            << spy.painted.boundingRect().height();
    }
    EXPECT_EQ(QRegion(fill->Behind()) & QRegion(hereArea), QRegion()) << "still owed where it was repainted";
    EXPECT_EQ(QRegion(fill->Behind()) & QRegion(thereSquare), QRegion(thereSquare)) << "no longer owed";

    PaintSpy spy(*window);
    CoverAndUncover(*window, thereArea);
    EXPECT_TRUE(ServerShowsThePicture());
    EXPECT_EQ(OnServer(*window).pixel(there.x + 5, there.y + 5), Teal);
    EXPECT_TRUE((QRegion(thereSquare) - spy.painted).isEmpty()) << "the square owed was not repainted";
    EXPECT_TRUE((spy.painted - QRegion(thereArea)).isEmpty());
    EXPECT_TRUE(QRegion(fill->Behind()).isEmpty());
}

}  // namespace
