// The window's navigation, driven through real key, mouse and wheel events
// on the offscreen platform. Mouse presses and releases go through the
// window, so Qt picks the receiving widget (and holds the implicit grab)
// as it would for a user; the cursor the form polls is set with
// QCursor::setPos.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include "Unit1.h"
#include "colours.h"
#include "error_box.h"
#include "geometry.h"
#include "geometry_printing.h"
#include "navigation.h"
#include "shown_window.h"
#include "window.h"

namespace {

// Each mouse's square and countdown: every mouse step changes one or the
// other for every mouse, so a step that ran always shows here.
std::vector<std::pair<int32_t, int>> Countdowns(const TForm1& form)
{
    std::vector<std::pair<int32_t, int>> state;
    for (int n = 1; n <= mice::MouseCount; ++n)
        state.emplace_back(form.mice.Mouse(n).pos, form.mice.Mouse(n).wait);
    return state;
}

constexpr uint64_t Seed = 20240611;
constexpr int StartTimeoutMs = 20000;
// A point on the picture, well away from the label.
constexpr QPoint OnPicture{700, 500};

struct KeyStroke {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

constexpr KeyStroke Left{Qt::Key_Left};
constexpr KeyStroke Right{Qt::Key_Right};
constexpr KeyStroke Up{Qt::Key_Up};
constexpr KeyStroke Down{Qt::Key_Down};
constexpr KeyStroke KeypadPlus{Qt::Key_Plus, Qt::KeypadModifier};
constexpr KeyStroke KeypadMinus{Qt::Key_Minus, Qt::KeypadModifier};
constexpr KeyStroke MainPlus{Qt::Key_Plus, Qt::ShiftModifier};
constexpr KeyStroke MainMinus{Qt::Key_Minus};

void PointAt(const FormWindow& window, QPoint client)
{
    QCursor::setPos(window.mapToGlobal(client));
}

// One mouse step with the given keys held down during it.
void StepHolding(FormWindow& window, std::initializer_list<KeyStroke> keys)
{
    for (const KeyStroke& k : keys)
        QTest::keyPress(&window, k.key, k.modifiers);
    window.Form().TimerTopiTimer();
    for (const KeyStroke& k : keys)
        QTest::keyRelease(&window, k.key, k.modifiers);
}

QWheelEvent* NewWheel(const FormWindow& window, QPoint angleDelta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF global = QCursor::pos();
    return new QWheelEvent(window.mapFromGlobal(global), global, QPoint(), angleDelta, Qt::NoButton, modifiers,
                           Qt::NoScrollPhase, false);
}

QWheelEvent* NewWheel(const FormWindow& window, int angleDelta)
{
    return NewWheel(window, QPoint(0, angleDelta));
}

void Wheel(FormWindow& window, QPoint angleDelta, Qt::KeyboardModifiers modifiers)
{
    std::unique_ptr<QWheelEvent> event(NewWheel(window, angleDelta, modifiers));
    QApplication::sendEvent(&window, event.get());
}

void Wheel(FormWindow& window, int angleDelta)
{
    Wheel(window, QPoint(0, angleDelta), Qt::NoModifier);
}

void PostWheel(FormWindow& window, int angleDelta)
{
    QCoreApplication::postEvent(&window, NewWheel(window, angleDelta));
}

void Press(FormWindow& window, Qt::MouseButton button, QPoint client)
{
    QTest::mousePress(window.windowHandle(), button, Qt::NoModifier, client);
}

void Release(FormWindow& window, Qt::MouseButton button, QPoint client)
{
    QTest::mouseRelease(window.windowHandle(), button, Qt::NoModifier, client);
}

bool MoveCursorShown()
{
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::SizeAllCursor;
}

// Of the mice whose square's centre lies on the visible picture, how many
// show a red head there.
struct Heads {
    int onPicture = 0;
    int red = 0;
};

Heads HeadsShown(TForm1& form)
{
    Heads heads;
    const QImage image = Image(form.VisibleSurface().GetBitmap());
    const int32_t half = form.view.blocksize / 2;
    for (int n = 1; n <= mice::MouseCount; ++n) {
        const view::Point corner = view::SquareAt(form.grid, form.view, form.mice.Mouse(n).pos);
        const QPoint centre(corner.x + half, corner.y + half);
        if (!image.rect().contains(centre))
            continue;
        ++heads.onPicture;
        if (image.pixel(centre) == view::ToRgb(view::HeadColour))
            ++heads.red;
    }
    return heads;
}

// A window past its start-up sequence (maze built, intro played, mice
// placed, wheel attached), with the mouse timer stopped so that a test
// runs the steps itself. The cursor rests on the picture.
class Navigation : public testing::Test {
protected:
    Navigation()
    {
        random.Seed(Seed);
        window.ShowMaximised();
        form.TimerInit.SetEnabled(false);
        form.TimerIniTJvThreadTimer();
        form.TimerTopi.SetEnabled(false);
        PointAt(window, OnPicture);
        QCoreApplication::processEvents();
        window.flips = 0;   // the intro's frames do not count
    }

    void SetUp() override
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_EQ(window.size(), QSize(1920, 1080));
        ASSERT_EQ(form.view.blocksize, view::IntroLastBlock);
        ASSERT_TRUE(form.WheelAttached());
        ASSERT_FALSE(form.mouse_down);
        ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    }

    // A failed test may leave the move cursor set; the next one starts
    // without it.
    void TearDown() override
    {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }

    maze::DefaultRandom random;
    WatchedWindow window{&random};
    TForm1& form = window.Form();
};

// --- Start-up -------------------------------------------------------------

TEST(StartUp, WheelActsOnlyOnceTheStartUpSequenceHasEnded)
{
    maze::DefaultRandom random;
    random.Seed(Seed);
    FormWindow window(&random);
    TForm1& form = window.Form();
    const QString title = window.Title().text();
    window.ShowMaximised();
    PointAt(window, OnPicture);

    Wheel(window, -TForm1::NotchDelta);
    Wheel(window, TForm1::NotchDelta);
    EXPECT_FALSE(form.WheelAttached());
    EXPECT_EQ(form.view.blocksize, 0);
    EXPECT_EQ(window.Title().text(), title);

    // The real timer runs the sequence; the mice start before the wheel is
    // attached.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.WheelAttached(); }, StartTimeoutMs));
    EXPECT_EQ(form.view.blocksize, view::IntroLastBlock);
    EXPECT_EQ(window.Title().text(), title);
    EXPECT_TRUE(form.TimerTopi.Enabled());
    EXPECT_FALSE(form.TimerInit.Enabled());

    Wheel(window, -TForm1::NotchDelta);
    EXPECT_EQ(form.view.blocksize, view::IntroLastBlock + view::ZoomStep);
    EXPECT_NE(window.Title().text(), title);
}

TEST(StartUp, WheelNotchesServicedDuringTheIntroAreDropped)
{
    maze::DefaultRandom random;
    random.Seed(Seed);
    FormWindow window(&random);
    TForm1& form = window.Form();
    const QString title = window.Title().text();
    window.ShowMaximised();
    form.TimerInit.SetEnabled(false);
    PointAt(window, OnPicture);
    QCoreApplication::processEvents();

    // The intro services events between its frames; these arrive there.
    PostWheel(window, -TForm1::NotchDelta);
    PostWheel(window, TForm1::NotchDelta);
    form.TimerIniTJvThreadTimer();
    form.TimerTopi.SetEnabled(false);
    QCoreApplication::processEvents();

    EXPECT_TRUE(form.WheelAttached());
    EXPECT_EQ(form.view.blocksize, view::IntroLastBlock);
    EXPECT_EQ(window.Title().text(), title);
}

// --- Keys -----------------------------------------------------------------

// Each arrow key reaches the view's rule, and a change repaints the maze
// with the heads, even when the arrows cancel out.
TEST_F(Navigation, ArrowsMoveThePictureAgainstTheArrowAndRepaintWithHeads)
{
    struct Case {
        const char* name;
        std::initializer_list<KeyStroke> keys;
        int32_t dx;   // in squares
        int32_t dy;
    };
    const Case cases[] = {
        {"left", {Left}, 1, 0},
        {"right", {Right}, -1, 0},
        {"up", {Up}, 0, 1},
        {"down", {Down}, 0, -1},
        {"left and right", {Left, Right}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const view::Geometry before = form.view;
        const int flips = window.flips;
        StepHolding(window, c.keys);
        const int32_t b = before.blocksize;
        EXPECT_EQ(form.view, (view::Geometry{b, before.offsetx + c.dx * b, before.offsety + c.dy * b}));
        EXPECT_EQ(window.flips, flips + 1);
        const Heads heads = HeadsShown(form);
        EXPECT_GT(heads.onPicture, 0);
        EXPECT_EQ(heads.red, heads.onPicture);
    }
}

TEST_F(Navigation, NoKeyNoRepaint)
{
    const view::Geometry before = form.view;
    for (int i = 0; i < 5; ++i)
        form.TimerTopiTimer();
    EXPECT_EQ(form.view, before);
    EXPECT_EQ(window.flips, 0);
}

// Keypad and wheel zooms read the cursor and show the readout; a keypad
// zoom sees this step's pan. The arithmetic itself is tested on the view's
// rule alone.
TEST_F(Navigation, ZoomShowsTheReadoutAndShiftsTheOrigin)
{
    enum class Input { Keys, WheelIn, WheelOut };
    struct Case {
        const char* name;
        view::Geometry start;
        Input input;
        std::initializer_list<KeyStroke> keys;
        QPoint cursor;
        const char* readout;
        view::Geometry end;
    };
    const Case cases[] = {
        {"keypad plus", {11, 5, 7}, Input::Keys, {KeypadPlus}, {600, 400}, "c=54 / r=36", {13, -102, -64}},
        {"keypad minus", {15, -40, -30}, Input::Keys, {KeypadMinus}, {1000, 700}, "c=69 / r=49", {13, 97, 67}},
        {"keypad plus after this step's pan", {11, 0, 0}, Input::Keys, {Left, KeypadPlus}, {110, 55}, "c=9 / r=5",
         {13, -6, -9}},
        {"wheel toward the user", {11, 5, 7}, Input::WheelIn, {}, {600, 400}, "c=54 / r=36", {13, -102, -64}},
        {"wheel away from the user", {15, -40, -30}, Input::WheelOut, {}, {1000, 700}, "c=69 / r=49",
         {13, 97, 67}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form.view = c.start;
        PointAt(window, c.cursor);
        const int flips = window.flips;
        switch (c.input) {
        case Input::Keys: StepHolding(window, c.keys); break;
        case Input::WheelIn: Wheel(window, -TForm1::NotchDelta); break;
        case Input::WheelOut: Wheel(window, TForm1::NotchDelta); break;
        }
        EXPECT_EQ(window.Title().text().toStdString(), c.readout);
        EXPECT_EQ(form.view, c.end);
        EXPECT_EQ(window.flips, flips + 1);
        EXPECT_GE(window.Title().width(), window.Title().sizeHint().width());
        const Heads heads = HeadsShown(form);
        EXPECT_EQ(heads.red, heads.onPicture);
    }
}

TEST_F(Navigation, ZoomStopsAtTheBounds)
{
    enum class Input { Keypad, Wheel };
    struct Case {
        const char* name;
        int32_t start;
        bool in;
        Input input;
        int32_t bound;
    };
    const Case cases[] = {
        {"keypad plus from 99", 99, true, Input::Keypad, 101},
        {"keypad minus from 11", 11, false, Input::Keypad, 9},
        {"wheel down from 99", 99, true, Input::Wheel, 101},
        {"wheel up from 11", 11, false, Input::Wheel, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto request = [&] {
            if (c.input == Input::Keypad)
                StepHolding(window, {c.in ? KeypadPlus : KeypadMinus});
            else
                Wheel(window, c.in ? -TForm1::NotchDelta : TForm1::NotchDelta);
        };
        form.view = {c.start, -300, -200};
        PointAt(window, {400, 300});
        const int flips = window.flips;
        request();
        ASSERT_EQ(form.view.blocksize, c.bound);
        const view::Geometry atBound = form.view;
        const QString readout = window.Title().text();

        // A zoom from elsewhere would read another cell.
        PointAt(window, {1500, 900});
        request();
        request();
        EXPECT_EQ(form.view, atBound);
        EXPECT_EQ(window.Title().text(), readout);
        EXPECT_EQ(window.flips, flips + 1);
    }
}

// Below 100 zooming in wins; at 101 only zooming out is allowed.
TEST_F(Navigation, PlusAndMinusHeldTogetherAlternateBetween101And99)
{
    form.view.blocksize = 97;
    QTest::keyPress(&window, KeypadPlus.key, KeypadPlus.modifiers);
    QTest::keyPress(&window, KeypadMinus.key, KeypadMinus.modifiers);
    std::vector<int32_t> sizes;
    for (int i = 0; i < 6; ++i) {
        form.TimerTopiTimer();
        sizes.push_back(form.view.blocksize);
    }
    QTest::keyRelease(&window, KeypadPlus.key, KeypadPlus.modifiers);
    QTest::keyRelease(&window, KeypadMinus.key, KeypadMinus.modifiers);
    EXPECT_EQ(sizes, (std::vector<int32_t>{99, 101, 99, 101, 99, 101}));
    EXPECT_EQ(window.flips, 6);
}

TEST_F(Navigation, OnlyTheKeypadsPlusAndMinusZoom)
{
    struct Case {
        const char* name;
        KeyStroke key;
        int32_t change;
    };
    const Case cases[] = {
        {"keypad plus", KeypadPlus, view::ZoomStep},
        {"main keyboard plus", MainPlus, 0},
        {"keypad minus", KeypadMinus, -view::ZoomStep},
        {"main keyboard minus", MainMinus, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const view::Geometry before = form.view;
        const QString readout = window.Title().text();
        const int flips = window.flips;
        StepHolding(window, {c.key});
        EXPECT_EQ(form.view.blocksize, before.blocksize + c.change);
        if (c.change == 0) {
            EXPECT_EQ(form.view, before);
            EXPECT_EQ(window.Title().text(), readout);
            EXPECT_EQ(window.flips, flips);
        }
    }
}

TEST_F(Navigation, AutoRepeatNeitherPressesNorReleases)
{
    const int32_t x0 = form.view.offsetx;
    const int32_t b = form.view.blocksize;
    QTest::keyPress(&window, Qt::Key_Left);
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&window, &repeatRelease);
    form.TimerTopiTimer();
    EXPECT_EQ(form.view.offsetx, x0 + b);

    QTest::keyRelease(&window, Qt::Key_Left);
    QKeyEvent repeatPress(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&window, &repeatPress);
    form.TimerTopiTimer();
    EXPECT_EQ(form.view.offsetx, x0 + b);
}

// The release of a key let go while another window has the focus goes to
// that window; losing the focus must not leave the key held.
TEST_F(Navigation, FocusLossReleasesHeldKeys)
{
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyPress(&window, Qt::Key_Left);
    QTest::keyPress(&window, KeypadPlus.key, KeypadPlus.modifiers);
    ASSERT_TRUE(window.Keys().Held(form::Key::Left));

    QWidget other;
    other.setGeometry(100, 100, 200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QTest::keyRelease(&other, Qt::Key_Left);
    QTest::keyRelease(&other, KeypadPlus.key, KeypadPlus.modifiers);

    EXPECT_FALSE(window.Keys().Held(form::Key::Left));
    EXPECT_FALSE(window.Keys().Held(form::Key::Add));
    const view::Geometry before = form.view;
    form.TimerTopiTimer();
    EXPECT_EQ(form.view, before);
    EXPECT_EQ(window.flips, 0);
}

// --- Dragging -------------------------------------------------------------

// A drag follows the cursor from step to step and ends at the button's
// release wherever that happens: Qt hands the release to the widget that
// took the press, which the drag's page flips must not have hidden.
TEST_F(Navigation, DragFollowsTheCursorUntilTheRelease)
{
    const QPoint overLabel = window.Title().geometry().center();
    const QPoint offWindow{-30, -40};
    struct Case {
        const char* name;
        Qt::MouseButton button;
        QPoint release;
    };
    const Case cases[] = {
        {"left button released on the picture", Qt::LeftButton, OnPicture + QPoint(-200, 100)},
        {"left button released off the window", Qt::LeftButton, offWindow},
        {"right button released off the window", Qt::RightButton, offWindow},
        {"left button released over the label", Qt::LeftButton, overLabel},
        {"middle button released over the label", Qt::MiddleButton, overLabel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint p0 = OnPicture;
        const QPoint p1 = p0 + QPoint(30, -20);
        PointAt(window, p0);
        Press(window, c.button, p0);
        ASSERT_TRUE(form.mouse_down);
        EXPECT_EQ(form.xiniz, p0.x());
        EXPECT_EQ(form.yiniz, p0.y());
        EXPECT_TRUE(MoveCursorShown());

        view::Geometry g = form.view;
        const int flips = window.flips;
        form.TimerTopiTimer();
        EXPECT_EQ(form.view, g);
        EXPECT_EQ(window.flips, flips);

        PointAt(window, p1);
        form.TimerTopiTimer();
        g = {g.blocksize, g.offsetx + 30, g.offsety - 20};
        EXPECT_EQ(form.view, g);
        EXPECT_EQ(form.xiniz, p1.x());
        EXPECT_EQ(form.yiniz, p1.y());
        EXPECT_EQ(window.flips, flips + 1);
        // A drag repaints the maze without the heads.
        EXPECT_EQ(HeadsShown(form).red, 0);

        PointAt(window, c.release);
        form.TimerTopiTimer();
        g = {g.blocksize, g.offsetx + c.release.x() - p1.x(), g.offsety + c.release.y() - p1.y()};
        EXPECT_EQ(form.view, g);
        EXPECT_EQ(window.flips, flips + 2);

        Release(window, c.button, c.release);
        EXPECT_FALSE(form.mouse_down);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);

        PointAt(window, p0);
        form.TimerTopiTimer();
        EXPECT_EQ(form.view, g);
        EXPECT_EQ(window.flips, flips + 2);
    }
}

TEST_F(Navigation, PressAndReleaseWithoutMovementNeverRepaint)
{
    const view::Geometry before = form.view;
    PointAt(window, OnPicture);
    Press(window, Qt::LeftButton, OnPicture);
    ASSERT_TRUE(form.mouse_down);
    for (int i = 0; i < 5; ++i)
        form.TimerTopiTimer();
    Release(window, Qt::LeftButton, OnPicture);
    form.TimerTopiTimer();
    EXPECT_EQ(form.view, before);
    EXPECT_EQ(window.flips, 0);
}

TEST_F(Navigation, PressOnTheLabelStartsNoDrag)
{
    const QPoint overLabel = window.Title().geometry().center();
    ASSERT_EQ(window.childAt(overLabel), &window.Title());
    PointAt(window, overLabel);
    Press(window, Qt::LeftButton, overLabel);
    EXPECT_FALSE(form.mouse_down);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    const view::Geometry before = form.view;
    PointAt(window, OnPicture);
    form.TimerTopiTimer();
    EXPECT_EQ(form.view, before);
    EXPECT_EQ(window.flips, 0);
    Release(window, Qt::LeftButton, OnPicture);
    EXPECT_FALSE(form.mouse_down);
}

// However many presses come first, one release ends the drag and brings
// the default cursor back.
TEST_F(Navigation, MoveCursorLastsFromAPressToTheFirstRelease)
{
    const QPoint moved = OnPicture + QPoint(40, 40);
    Press(window, Qt::LeftButton, OnPicture);
    EXPECT_TRUE(MoveCursorShown());
    PointAt(window, moved);
    form.TimerTopiTimer();
    ASSERT_EQ(window.flips, 1);
    Press(window, Qt::RightButton, moved);
    EXPECT_TRUE(MoveCursorShown());

    Release(window, Qt::RightButton, moved);
    EXPECT_FALSE(form.mouse_down);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    Release(window, Qt::LeftButton, moved);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    Press(window, Qt::LeftButton, OnPicture);
    EXPECT_TRUE(MoveCursorShown());
    Release(window, Qt::LeftButton, OnPicture);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// --- Wheel ----------------------------------------------------------------

// One zoom per 120 units of accumulated rotation, toward the user zooming
// in. Each case leaves nothing accumulated, so they run on one window; the
// sizes are relative to the case's start.
TEST_F(Navigation, WheelZoomsOncePerAccumulatedNotch)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int32_t>> events;   // rotation, size change so far
    };
    const Case cases[] = {
        {"three thirds of a notch", {{-40, 0}, {-40, 0}, {-40, 2}}},
        {"three notches in one event", {{-360, 6}}},
        {"one notch away", {{120, -2}}},
        {"two notches in, then one out", {{-240, 4}, {120, 2}}},
        {"movements both ways cancel", {{-100, 0}, {100, 0}}},
        {"a remainder carries over", {{-200, 2}, {-40, 4}}},
        {"a movement away is made up first", {{60, 0}, {-60, 0}, {-60, 0}, {-60, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t start = form.view.blocksize;
        for (const auto& [rotation, change] : c.events) {
            SCOPED_TRACE(testing::Message() << "rotation " << rotation);
            const int32_t size = form.view.blocksize;
            const int flips = window.flips;
            Wheel(window, rotation);
            EXPECT_EQ(form.view.blocksize, start + change);
            // Every zoom repaints once.
            EXPECT_EQ(window.flips - flips, std::abs(form.view.blocksize - size) / view::ZoomStep);
        }
    }
}

// Qt on X11 reports a vertical wheel turned with Alt held as horizontal
// rotation (angleDelta's x); those notches zoom like any other, while a
// horizontal wheel turned without Alt changes nothing.
TEST_F(Navigation, AltWheelZoomsThoughQtReportsItHorizontal)
{
    struct Case {
        const char* name;
        std::vector<std::pair<QPoint, Qt::KeyboardModifiers>> events;
        int32_t change;
    };
    const Case cases[] = {
        {"alt, toward the user", {{{-TForm1::NotchDelta, 0}, Qt::AltModifier}}, view::ZoomStep},
        {"alt, away from the user", {{{TForm1::NotchDelta, 0}, Qt::AltModifier}}, -view::ZoomStep},
        {"alt, left unswapped", {{{0, -TForm1::NotchDelta}, Qt::AltModifier}}, view::ZoomStep},
        {"alt and control, two notches", {{{-2 * TForm1::NotchDelta, 0}, Qt::AltModifier | Qt::ControlModifier}},
         2 * view::ZoomStep},
        {"halves with and without alt add up",
         {{{-TForm1::NotchDelta / 2, 0}, Qt::AltModifier}, {{0, -TForm1::NotchDelta / 2}, Qt::NoModifier}},
         view::ZoomStep},
        {"horizontal without alt", {{{-TForm1::NotchDelta, 0}, Qt::NoModifier}}, 0},
        {"horizontal with shift", {{{TForm1::NotchDelta, 0}, Qt::ShiftModifier}}, 0},
    };
    PointAt(window, OnPicture);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t start = form.view.blocksize;
        const QString readout = window.Title().text();
        for (const auto& [angle, modifiers] : c.events)
            Wheel(window, angle, modifiers);
        EXPECT_EQ(form.view.blocksize, start + c.change);
        if (c.change == 0) {
            EXPECT_EQ(window.Title().text(), readout);
        }
    }
}

// A notch serviced inside a mouse step's repaint finds WIP held; it is
// performed once the step has finished, not waited for inside it.
TEST_F(Navigation, WheelNotchDuringAMouseStepIsPerformedAfterIt)
{
    const view::Geometry before = form.view;
    const QString title = window.Title().text();
    const auto countdowns = Countdowns(form);
    QTest::keyPress(&window, Qt::Key_Left);   // makes the step repaint and service events
    PostWheel(window, -TForm1::NotchDelta);
    form.TimerTopiTimer();
    QTest::keyRelease(&window, Qt::Key_Left);

    EXPECT_NE(Countdowns(form), countdowns);   // the step ran
    EXPECT_FALSE(form.WIP);
    EXPECT_EQ(form.view, (view::Geometry{before.blocksize, before.offsetx + before.blocksize, before.offsety}));
    EXPECT_EQ(window.Title().text(), title);
    EXPECT_EQ(window.flips, 1);

    ASSERT_TRUE(QTest::qWaitFor([&] { return form.view.blocksize != before.blocksize; }, 2000));
    EXPECT_EQ(form.view.blocksize, before.blocksize + view::ZoomStep);
    EXPECT_NE(window.Title().text(), title);
    EXPECT_EQ(window.flips, 2);
    QTest::qWait(20);
    EXPECT_EQ(form.view.blocksize, before.blocksize + view::ZoomStep);
}

// A notch that comes after one still queued is performed after it: at 101
// a zoom in changes nothing and a zoom out gives 99, while the reverse
// order would end at 101 again.
TEST_F(Navigation, QueuedNotchesKeepTheirOrder)
{
    form.view.blocksize = 101;
    QTest::keyPress(&window, Qt::Key_Left);
    PostWheel(window, -TForm1::NotchDelta);   // zoom in, queued by the step
    form.TimerTopiTimer();
    QTest::keyRelease(&window, Qt::Key_Left);
    EXPECT_EQ(form.view.blocksize, 101);

    Wheel(window, TForm1::NotchDelta);        // zoom out, before the queue drains
    EXPECT_EQ(form.view.blocksize, 101);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.view.blocksize != 101; }, 2000));
    QTest::qWait(20);
    EXPECT_EQ(form.view.blocksize, 99);
}

// While a wheel zoom repaints it services events: a notch of the same
// direction arriving then is dropped, one of the other direction is
// performed after the zoom.
TEST_F(Navigation, NotchesArrivingDuringAWheelZoom)
{
    struct Case {
        const char* name;
        int second;
        int32_t change;
        int flips;
    };
    const Case cases[] = {
        {"same direction", -TForm1::NotchDelta, view::ZoomStep, 1},
        {"other direction", TForm1::NotchDelta, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t start = form.view.blocksize;
        const int flips = window.flips;
        PostWheel(window, -TForm1::NotchDelta);
        PostWheel(window, c.second);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.flips == flips + c.flips; }, 2000));
        QTest::qWait(20);
        EXPECT_FALSE(form.WIP);
        EXPECT_EQ(form.view.blocksize, start + c.change);
        EXPECT_EQ(window.flips, flips + c.flips);
    }
}

// A mouse tick that arrives while a wheel zoom services events finds WIP
// held by the zoom and returns without moving a mouse or marking a square.
TEST_F(Navigation, MouseTickDuringAWheelZoomIsDropped)
{
    struct Seen {
        std::vector<int32_t> positions;
        int32_t unmarked = 0;
        std::u16string lab;
    };
    const auto seen = [&] {
        Seen s{{}, form.mice.dariempire, form.grid.Lab};
        for (int n = 1; n <= mice::MouseCount; ++n)
            s.positions.push_back(form.mice.Mouse(n).pos);
        return s;
    };
    const Seen before = seen();
    bool ticked = false;
    bool wipAtTick = false;
    bool wipAfterTick = false;
    Seen atTick;
    QMetaObject::invokeMethod(
        &window,
        [&] {
            ticked = true;
            wipAtTick = form.WIP;
            form.TimerTopi.OnTimer();
            wipAfterTick = form.WIP;
            atTick = seen();
        },
        Qt::QueuedConnection);
    const int32_t size = form.view.blocksize;
    Wheel(window, -TForm1::NotchDelta);   // the zoom's repaint services the tick

    ASSERT_TRUE(ticked);
    EXPECT_TRUE(wipAtTick);
    EXPECT_TRUE(wipAfterTick);
    EXPECT_EQ(atTick.positions, before.positions);
    EXPECT_EQ(atTick.unmarked, before.unmarked);
    EXPECT_TRUE(atTick.lab == before.lab);
    EXPECT_EQ(form.view.blocksize, size + view::ZoomStep);
    EXPECT_EQ(window.flips, 1);
    EXPECT_FALSE(form.WIP);

    // The next tick moves the mice again.
    form.TimerTopi.OnTimer();
    EXPECT_NE(seen().positions, before.positions);
}

// An error escaping a wheel zoom, performed at once or after a mouse step
// that held WIP, is shown with its text instead of reaching Qt's event
// loop; WIP and the handler are restored and the wheel and the mice go on.
TEST_F(Navigation, AnErrorInAWheelZoomIsShownAndTheProgramGoesOn)
{
    bool armed = false;
    QObject::connect(&window, &FormWindow::ViewChanged, [&] {
        if (armed) {
            armed = false;
            throw std::runtime_error("zoom cut short");
        }
    });
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "after a mouse step" : "at once");
        ErrorBoxWatcher box;
        const int32_t size = form.view.blocksize;
        if (deferred) {
            QTest::keyPress(&window, Qt::Key_Left);   // makes the step repaint and service events
            PostWheel(window, -TForm1::NotchDelta);
            form.TimerTopiTimer();
            QTest::keyRelease(&window, Qt::Key_Left);
            ASSERT_EQ(form.view.blocksize, size);
            armed = true;
            ASSERT_TRUE(QTest::qWaitFor([&] { return !box.shown.isEmpty(); }, 5000));
        } else {
            armed = true;
            Wheel(window, -TForm1::NotchDelta);
        }
        EXPECT_FALSE(armed);
        EXPECT_EQ(box.shown, "zoom cut short");
        EXPECT_FALSE(form.WIP);
        EXPECT_TRUE(form.WheelAttached());
        EXPECT_EQ(form.view.blocksize, size + view::ZoomStep);

        Wheel(window, -TForm1::NotchDelta);
        EXPECT_EQ(form.view.blocksize, size + 2 * view::ZoomStep);
        const int32_t first = form.mice.Mouse(1).pos;
        form.TimerTopiTimer();
        form.TimerTopiTimer();
        EXPECT_NE(form.mice.Mouse(1).pos, first);
    }
}

// After the run the mice stop and so do keys and drags, but the wheel
// still zooms.
TEST_F(Navigation, WheelStillZoomsAfterTheRunHasFinished)
{
    for (int32_t k = 1; k <= form.grid.Size(); ++k)
        if (form.grid.at(k) == maze::Space)
            form.grid.at(k) = char16_t{1};
    form.mice.dariempire = 0;
    QSignalSpy finished(&window, &FormWindow::RunFinished);
    form.TimerTopi.SetEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.TimerTopi.Enabled(); }, 2000));
    EXPECT_EQ(finished.count(), 1);

    const auto countdowns = Countdowns(form);
    const int32_t b = form.view.blocksize;
    QTest::keyPress(&window, Qt::Key_Left);
    QTest::qWait(5 * TForm1::TopiInterval);
    QTest::keyRelease(&window, Qt::Key_Left);
    EXPECT_EQ(Countdowns(form), countdowns);   // no step ran

    PointAt(window, OnPicture);
    Wheel(window, -TForm1::NotchDelta);
    EXPECT_EQ(form.view.blocksize, b + view::ZoomStep);
    Wheel(window, 2 * TForm1::NotchDelta);
    EXPECT_EQ(form.view.blocksize, b - view::ZoomStep);
}

}  // namespace
