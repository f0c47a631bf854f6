// The window's navigation, driven through real key, mouse and wheel events
// on the offscreen platform. Mouse presses and releases go through the
// window, so Qt picks the receiving widget (and holds the implicit grab)
// as it would for a user; the cursor the form polls is set with
// QCursor::setPos.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include "Unit1.h"
#include "colours.h"
#include "geometry.h"
#include "navigation.h"
#include "platform.h"

// Comparison and printing for the checks on the view.
namespace view {

bool operator==(const Geometry& a, const Geometry& b)
{
    return a.blocksize == b.blocksize && a.offsetx == b.offsetx && a.offsety == b.offsety;
}

std::ostream& operator<<(std::ostream& out, const Geometry& g)
{
    return out << "{blocksize " << g.blocksize << ", offset " << g.offsetx << ", " << g.offsety << "}";
}

}  // namespace view

namespace {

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

void PointAt(const TForm1& form, QPoint client)
{
    QCursor::setPos(form.mapToGlobal(client));
}

// One mouse step with the given keys held down during it.
void StepHolding(TForm1& form, std::initializer_list<KeyStroke> keys)
{
    for (const KeyStroke& k : keys)
        QTest::keyPress(&form, k.key, k.modifiers);
    form.TimerTopiTimer();
    for (const KeyStroke& k : keys)
        QTest::keyRelease(&form, k.key, k.modifiers);
}

QWheelEvent* NewWheel(const TForm1& form, int angleDelta)
{
    const QPointF global = QCursor::pos();
    return new QWheelEvent(form.mapFromGlobal(global), global, QPoint(), QPoint(0, angleDelta), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
}

void Wheel(TForm1& form, int angleDelta)
{
    std::unique_ptr<QWheelEvent> event(NewWheel(form, angleDelta));
    QApplication::sendEvent(&form, event.get());
}

void PostWheel(TForm1& form, int angleDelta)
{
    QCoreApplication::postEvent(&form, NewWheel(form, angleDelta));
}

void Press(TForm1& form, Qt::MouseButton button, QPoint client)
{
    QTest::mousePress(form.windowHandle(), button, Qt::NoModifier, client);
}

void Release(TForm1& form, Qt::MouseButton button, QPoint client)
{
    QTest::mouseRelease(form.windowHandle(), button, Qt::NoModifier, client);
}

bool MoveCursorShown()
{
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::SizeAllCursor;
}

// Counts page flips: every flip hides exactly one of the two surfaces.
class FlipCounter : public QObject {
public:
    explicit FlipCounter(TForm1& form)
    {
        form.Image1->installEventFilter(this);
        form.Image2->installEventFilter(this);
    }
    int flips = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::HideToParent)
            ++flips;
        return false;
    }
};

// Of the mice whose square's centre lies on the visible picture, how many
// show a red head there.
struct Heads {
    int onPicture = 0;
    int red = 0;
};

Heads HeadsShown(TForm1& form)
{
    Heads heads;
    const QImage& image = form.VisibleSurface().Bitmap();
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

// The column and row of the last zoom's readout.
view::Cell ReadoutOf(const TForm1& form)
{
    view::Cell cell{};
    const std::string text = form.Label1->text().toStdString();
    EXPECT_EQ(std::sscanf(text.c_str(), "c=%d / r=%d", &cell.c, &cell.r), 2) << text;
    return cell;
}

// A window past its start-up sequence (maze built, intro played, mice
// placed, wheel attached), with the mouse timer stopped so that a test
// runs the steps itself. The cursor rests on the picture.
class Navigation : public testing::Test {
protected:
    Navigation()
    {
        random.Seed(Seed);
        form.ShowMaximised();
        form.TimerInit->SetEnabled(false);
        form.TimerIniTJvThreadTimer();
        form.TimerTopi->SetEnabled(false);
        PointAt(form, OnPicture);
        QCoreApplication::processEvents();
        counter.flips = 0;   // the intro's frames do not count
    }

    void SetUp() override
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        ASSERT_EQ(form.size(), QSize(1920, 1080));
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
    TForm1 form{&random};
    FlipCounter counter{form};
};

// --- Start-up -------------------------------------------------------------

TEST(StartUp, WheelActsOnlyOnceTheStartUpSequenceHasEnded)
{
    maze::DefaultRandom random;
    random.Seed(Seed);
    TForm1 form(&random);
    const QString title = form.Label1->text();
    form.ShowMaximised();
    PointAt(form, OnPicture);

    Wheel(form, -TForm1::NotchDelta);
    Wheel(form, TForm1::NotchDelta);
    EXPECT_FALSE(form.WheelAttached());
    EXPECT_EQ(form.view.blocksize, 0);
    EXPECT_EQ(form.Label1->text(), title);

    // The real timer runs the sequence; the mice start before the wheel is
    // attached.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.WheelAttached(); }, StartTimeoutMs));
    EXPECT_EQ(form.view.blocksize, view::IntroLastBlock);
    EXPECT_EQ(form.Label1->text(), title);
    EXPECT_TRUE(form.TimerTopi->Enabled());
    EXPECT_FALSE(form.TimerInit->Enabled());

    Wheel(form, -TForm1::NotchDelta);
    EXPECT_EQ(form.view.blocksize, view::IntroLastBlock + view::ZoomStep);
    EXPECT_NE(form.Label1->text(), title);
}

TEST(StartUp, WheelNotchesServicedDuringTheIntroAreDropped)
{
    maze::DefaultRandom random;
    random.Seed(Seed);
    TForm1 form(&random);
    const QString title = form.Label1->text();
    form.ShowMaximised();
    form.TimerInit->SetEnabled(false);
    PointAt(form, OnPicture);
    QCoreApplication::processEvents();

    // The intro services events between its frames; these arrive there.
    PostWheel(form, -TForm1::NotchDelta);
    PostWheel(form, TForm1::NotchDelta);
    form.TimerIniTJvThreadTimer();
    form.TimerTopi->SetEnabled(false);
    QCoreApplication::processEvents();

    EXPECT_TRUE(form.WheelAttached());
    EXPECT_EQ(form.view.blocksize, view::IntroLastBlock);
    EXPECT_EQ(form.Label1->text(), title);
}

// --- Keys -----------------------------------------------------------------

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
        {"left and up", {Left, Up}, 1, 1},
        {"left and right", {Left, Right}, 0, 0},
        {"all four", {Left, Right, Up, Down}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const view::Geometry before = form.view;
        const int flips = counter.flips;
        StepHolding(form, c.keys);
        const int32_t b = before.blocksize;
        EXPECT_EQ(form.view, (view::Geometry{b, before.offsetx + c.dx * b, before.offsety + c.dy * b}));
        EXPECT_EQ(counter.flips, flips + 1);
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
    EXPECT_EQ(counter.flips, 0);
}

// The zoom reads the column and row boundaries nearest the cursor (after
// this step's pan), shows them, and shifts the origin so that they stay
// put while the squares grow or shrink by two pixels.
TEST_F(Navigation, KeypadZoomShowsTheReadoutAndShiftsTheOrigin)
{
    struct Case {
        const char* name;
        view::Geometry start;
        std::initializer_list<KeyStroke> keys;
        QPoint cursor;
        const char* readout;
        view::Geometry end;
    };
    const Case cases[] = {
        {"in", {11, 5, 7}, {KeypadPlus}, {600, 400}, "c=54 / r=36", {13, -102, -64}},
        {"in left of and above the grid", {11, 500, 300}, {KeypadPlus}, {10, 20}, "c=-44 / r=-25", {13, 589, 351}},
        {"out", {15, -40, -30}, {KeypadMinus}, {1000, 700}, "c=69 / r=49", {13, 97, 67}},
        {"in after this step's pan", {11, 0, 0}, {Left, KeypadPlus}, {110, 55}, "c=9 / r=5", {13, -6, -9}},
        {"in from the cursor's pixel 0", {11, 0, 0}, {KeypadPlus}, {0, 0}, "c=0 / r=0", {13, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form.view = c.start;
        PointAt(form, c.cursor);
        const int flips = counter.flips;
        StepHolding(form, c.keys);
        EXPECT_EQ(form.Label1->text().toStdString(), c.readout);
        EXPECT_EQ(form.view, c.end);
        EXPECT_EQ(counter.flips, flips + 1);
        EXPECT_GE(form.Label1->width(), form.Label1->sizeHint().width());
    }
}

// Growing the squares by two moves the boundary after column c by 2c
// pixels; the origin's shift of 2c - 1 leaves it one pixel right of where
// it was on a zoom in, one pixel left on a zoom out, and likewise for rows.
TEST_F(Navigation, ZoomKeepsTheBoundaryNextToTheCursorWithinAPixel)
{
    enum class Input { KeypadIn, KeypadOut, WheelIn, WheelOut };
    const std::pair<Input, const char*> inputs[] = {
        {Input::KeypadIn, "keypad plus"},
        {Input::KeypadOut, "keypad minus"},
        {Input::WheelIn, "wheel toward the user"},
        {Input::WheelOut, "wheel away from the user"},
    };
    const view::Geometry starts[] = {{11, 17, -3}, {25, -640, 210}, {99, -5000, -2000}, {41, 900, 600}};
    const QPoint cursors[] = {{0, 0}, {517, 333}, {960, 540}, {1919, 1079}, {1234, 5}};
    for (const auto& [input, inputName] : inputs) {
        for (const view::Geometry& start : starts) {
            for (const QPoint& cursor : cursors) {
                SCOPED_TRACE(testing::Message() << inputName << " from " << start << " at (" << cursor.x() << ", "
                                                << cursor.y() << ")");
                form.view = start;
                PointAt(form, cursor);
                const bool in = input == Input::KeypadIn || input == Input::WheelIn;
                switch (input) {
                case Input::KeypadIn: StepHolding(form, {KeypadPlus}); break;
                case Input::KeypadOut: StepHolding(form, {KeypadMinus}); break;
                case Input::WheelIn: Wheel(form, -TForm1::NotchDelta); break;
                case Input::WheelOut: Wheel(form, TForm1::NotchDelta); break;
                }
                ASSERT_EQ(form.view.blocksize, start.blocksize + (in ? view::ZoomStep : -view::ZoomStep));

                const view::Cell cell = ReadoutOf(form);
                const int32_t oldX = start.offsetx + cell.c * start.blocksize;
                const int32_t oldY = start.offsety + cell.r * start.blocksize;
                // The readout names the boundaries nearest to the pixel after the cursor.
                EXPECT_LE(2 * std::abs(oldX - (cursor.x() + 1)), start.blocksize);
                EXPECT_LE(2 * std::abs(oldY - (cursor.y() + 1)), start.blocksize);
                const int32_t moved = in ? 1 : -1;
                EXPECT_EQ(form.view.offsetx + cell.c * form.view.blocksize, oldX + moved);
                EXPECT_EQ(form.view.offsety + cell.r * form.view.blocksize, oldY + moved);
            }
        }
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
                StepHolding(form, {c.in ? KeypadPlus : KeypadMinus});
            else
                Wheel(form, c.in ? -TForm1::NotchDelta : TForm1::NotchDelta);
        };
        form.view = {c.start, -300, -200};
        PointAt(form, {400, 300});
        const int flips = counter.flips;
        request();
        ASSERT_EQ(form.view.blocksize, c.bound);
        const view::Geometry atBound = form.view;
        const QString readout = form.Label1->text();

        // A zoom from elsewhere would read another cell.
        PointAt(form, {1500, 900});
        request();
        request();
        EXPECT_EQ(form.view, atBound);
        EXPECT_EQ(form.Label1->text(), readout);
        EXPECT_EQ(counter.flips, flips + 1);
    }
}

// Below 100 zooming in wins; at 101 only zooming out is allowed.
TEST_F(Navigation, PlusAndMinusHeldTogetherAlternateBetween101And99)
{
    form.view.blocksize = 97;
    QTest::keyPress(&form, KeypadPlus.key, KeypadPlus.modifiers);
    QTest::keyPress(&form, KeypadMinus.key, KeypadMinus.modifiers);
    std::vector<int32_t> sizes;
    for (int i = 0; i < 6; ++i) {
        form.TimerTopiTimer();
        sizes.push_back(form.view.blocksize);
    }
    QTest::keyRelease(&form, KeypadPlus.key, KeypadPlus.modifiers);
    QTest::keyRelease(&form, KeypadMinus.key, KeypadMinus.modifiers);
    EXPECT_EQ(sizes, (std::vector<int32_t>{99, 101, 99, 101, 99, 101}));
    EXPECT_EQ(counter.flips, 6);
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
        const QString readout = form.Label1->text();
        const int flips = counter.flips;
        StepHolding(form, {c.key});
        EXPECT_EQ(form.view.blocksize, before.blocksize + c.change);
        if (c.change == 0) {
            EXPECT_EQ(form.view, before);
            EXPECT_EQ(form.Label1->text(), readout);
            EXPECT_EQ(counter.flips, flips);
        }
    }
}

TEST_F(Navigation, AutoRepeatNeitherPressesNorReleases)
{
    const int32_t x0 = form.view.offsetx;
    const int32_t b = form.view.blocksize;
    QTest::keyPress(&form, Qt::Key_Left);
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&form, &repeatRelease);
    form.TimerTopiTimer();
    EXPECT_EQ(form.view.offsetx, x0 + b);

    QTest::keyRelease(&form, Qt::Key_Left);
    QKeyEvent repeatPress(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&form, &repeatPress);
    form.TimerTopiTimer();
    EXPECT_EQ(form.view.offsetx, x0 + b);
}

// The release of a key let go while another window has the focus goes to
// that window; losing the focus must not leave the key held.
TEST_F(Navigation, FocusLossReleasesHeldKeys)
{
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyPress(&form, Qt::Key_Left);
    QTest::keyPress(&form, KeypadPlus.key, KeypadPlus.modifiers);
    ASSERT_TRUE(form.Keys().Held(platform::Key::Left));

    QWidget other;
    other.setGeometry(100, 100, 200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QTest::keyRelease(&other, Qt::Key_Left);
    QTest::keyRelease(&other, KeypadPlus.key, KeypadPlus.modifiers);

    EXPECT_FALSE(form.Keys().Held(platform::Key::Left));
    EXPECT_FALSE(form.Keys().Held(platform::Key::Add));
    const view::Geometry before = form.view;
    form.TimerTopiTimer();
    EXPECT_EQ(form.view, before);
    EXPECT_EQ(counter.flips, 0);
}

// --- Dragging -------------------------------------------------------------

// A drag follows the cursor from step to step and ends at the button's
// release wherever that happens: Qt hands the release to the widget that
// took the press, which the drag's page flips must not have hidden.
TEST_F(Navigation, DragFollowsTheCursorUntilTheRelease)
{
    const QPoint overLabel = form.Label1->geometry().center();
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
        PointAt(form, p0);
        Press(form, c.button, p0);
        ASSERT_TRUE(form.mouse_down);
        EXPECT_EQ(form.xiniz, p0.x());
        EXPECT_EQ(form.yiniz, p0.y());
        EXPECT_TRUE(MoveCursorShown());

        view::Geometry g = form.view;
        const int flips = counter.flips;
        form.TimerTopiTimer();
        EXPECT_EQ(form.view, g);
        EXPECT_EQ(counter.flips, flips);

        PointAt(form, p1);
        form.TimerTopiTimer();
        g = {g.blocksize, g.offsetx + 30, g.offsety - 20};
        EXPECT_EQ(form.view, g);
        EXPECT_EQ(form.xiniz, p1.x());
        EXPECT_EQ(form.yiniz, p1.y());
        EXPECT_EQ(counter.flips, flips + 1);
        // A drag repaints the maze without the heads.
        EXPECT_EQ(HeadsShown(form).red, 0);

        PointAt(form, c.release);
        form.TimerTopiTimer();
        g = {g.blocksize, g.offsetx + c.release.x() - p1.x(), g.offsety + c.release.y() - p1.y()};
        EXPECT_EQ(form.view, g);
        EXPECT_EQ(counter.flips, flips + 2);

        Release(form, c.button, c.release);
        EXPECT_FALSE(form.mouse_down);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);

        PointAt(form, p0);
        form.TimerTopiTimer();
        EXPECT_EQ(form.view, g);
        EXPECT_EQ(counter.flips, flips + 2);
    }
}

TEST_F(Navigation, PressAndReleaseWithoutMovementNeverRepaint)
{
    const view::Geometry before = form.view;
    PointAt(form, OnPicture);
    Press(form, Qt::LeftButton, OnPicture);
    ASSERT_TRUE(form.mouse_down);
    for (int i = 0; i < 5; ++i)
        form.TimerTopiTimer();
    Release(form, Qt::LeftButton, OnPicture);
    form.TimerTopiTimer();
    EXPECT_EQ(form.view, before);
    EXPECT_EQ(counter.flips, 0);
}

TEST_F(Navigation, PressOnTheLabelStartsNoDrag)
{
    const QPoint overLabel = form.Label1->geometry().center();
    ASSERT_EQ(form.childAt(overLabel), form.Label1);
    PointAt(form, overLabel);
    Press(form, Qt::LeftButton, overLabel);
    EXPECT_FALSE(form.mouse_down);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    const view::Geometry before = form.view;
    PointAt(form, OnPicture);
    form.TimerTopiTimer();
    EXPECT_EQ(form.view, before);
    EXPECT_EQ(counter.flips, 0);
    Release(form, Qt::LeftButton, OnPicture);
    EXPECT_FALSE(form.mouse_down);
}

// However many presses come first, one release ends the drag and brings
// the default cursor back.
TEST_F(Navigation, MoveCursorLastsFromAPressToTheFirstRelease)
{
    const QPoint moved = OnPicture + QPoint(40, 40);
    Press(form, Qt::LeftButton, OnPicture);
    EXPECT_TRUE(MoveCursorShown());
    PointAt(form, moved);
    form.TimerTopiTimer();
    ASSERT_EQ(counter.flips, 1);
    Press(form, Qt::RightButton, moved);
    EXPECT_TRUE(MoveCursorShown());

    Release(form, Qt::RightButton, moved);
    EXPECT_FALSE(form.mouse_down);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    Release(form, Qt::LeftButton, moved);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    Press(form, Qt::LeftButton, OnPicture);
    EXPECT_TRUE(MoveCursorShown());
    Release(form, Qt::LeftButton, OnPicture);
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
            const int flips = counter.flips;
            Wheel(form, rotation);
            EXPECT_EQ(form.view.blocksize, start + change);
            // Every zoom repaints once.
            EXPECT_EQ(counter.flips - flips, std::abs(form.view.blocksize - size) / view::ZoomStep);
        }
    }
}

// A notch serviced inside a mouse step's repaint finds WIP held; it is
// performed once the step has finished, not waited for inside it.
TEST_F(Navigation, WheelNotchDuringAMouseStepIsPerformedAfterIt)
{
    const view::Geometry before = form.view;
    const QString title = form.Label1->text();
    const int64_t steps = form.stepsTaken;
    QTest::keyPress(&form, Qt::Key_Left);   // makes the step repaint and service events
    PostWheel(form, -TForm1::NotchDelta);
    form.TimerTopiTimer();
    QTest::keyRelease(&form, Qt::Key_Left);

    EXPECT_EQ(form.stepsTaken, steps + 1);
    EXPECT_FALSE(form.WIP);
    EXPECT_EQ(form.view, (view::Geometry{before.blocksize, before.offsetx + before.blocksize, before.offsety}));
    EXPECT_EQ(form.Label1->text(), title);
    EXPECT_EQ(counter.flips, 1);

    ASSERT_TRUE(QTest::qWaitFor([&] { return form.view.blocksize != before.blocksize; }, 2000));
    EXPECT_EQ(form.view.blocksize, before.blocksize + view::ZoomStep);
    EXPECT_NE(form.Label1->text(), title);
    EXPECT_EQ(counter.flips, 2);
    QTest::qWait(20);
    EXPECT_EQ(form.view.blocksize, before.blocksize + view::ZoomStep);
}

// A notch that comes after one still queued is performed after it: at 101
// a zoom in changes nothing and a zoom out gives 99, while the reverse
// order would end at 101 again.
TEST_F(Navigation, QueuedNotchesKeepTheirOrder)
{
    form.view.blocksize = 101;
    QTest::keyPress(&form, Qt::Key_Left);
    PostWheel(form, -TForm1::NotchDelta);   // zoom in, queued by the step
    form.TimerTopiTimer();
    QTest::keyRelease(&form, Qt::Key_Left);
    EXPECT_EQ(form.view.blocksize, 101);

    Wheel(form, TForm1::NotchDelta);        // zoom out, before the queue drains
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
        const int flips = counter.flips;
        PostWheel(form, -TForm1::NotchDelta);
        PostWheel(form, c.second);
        EXPECT_TRUE(QTest::qWaitFor([&] { return counter.flips == flips + c.flips; }, 2000));
        QTest::qWait(20);
        EXPECT_FALSE(form.WIP);
        EXPECT_EQ(form.view.blocksize, start + c.change);
        EXPECT_EQ(counter.flips, flips + c.flips);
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
    QSignalSpy finished(&form, &TForm1::RunFinished);
    form.TimerTopi->SetEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.TimerTopi->Enabled(); }, 2000));
    EXPECT_EQ(finished.count(), 1);

    const int64_t steps = form.stepsTaken;
    const int32_t b = form.view.blocksize;
    QTest::keyPress(&form, Qt::Key_Left);
    QTest::qWait(5 * TForm1::TopiInterval);
    QTest::keyRelease(&form, Qt::Key_Left);
    EXPECT_EQ(form.stepsTaken, steps);

    PointAt(form, OnPicture);
    Wheel(form, -TForm1::NotchDelta);
    EXPECT_EQ(form.view.blocksize, b + view::ZoomStep);
    Wheel(form, 2 * TForm1::NotchDelta);
    EXPECT_EQ(form.view.blocksize, b - view::ZoomStep);
}

}  // namespace
