#include "Unit1.h"

#include <cmath>
#include <exception>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <QWheelEvent>

#include "device.h"
#include "navigation.h"
#include "x11fill.h"

void TLabel::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void TLabel::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

// Holds WIP for the lifetime of a mouse step or a wheel zoom and releases
// it however the operation ends, an escaping error included.
class TForm1::WipHold {
public:
    explicit WipHold(TForm1& form) : form_(form) { form_.WIP = true; }
    ~WipHold() { form_.ReleaseWip(); }
    WipHold(const WipHold&) = delete;
    WipHold& operator=(const WipHold&) = delete;

private:
    TForm1& form_;
};

namespace {

// Wheel zooms run straight from Qt's event delivery, which must not see an
// exception. An error that escapes one is reported as one that escapes a
// timer handler is: its text in a message box, and the program goes on
// (the zoom's WIP and handler are restored by then).
template <class Handler>
void ReportingErrors(Handler&& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        platform::ShowError(error.what());
    } catch (...) {
        platform::ShowError("Unknown error");
    }
}

}  // namespace

TForm1::TForm1(maze::RandomSource* random)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), random_(random ? random : &ownRandom_)
{
    if (!random)
        ownRandom_.Randomize();
    setWindowTitle(QStringLiteral("Form1"));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    resize(1289, 711);

    Image1 = new view::Surface(this);
    Image2 = new view::Surface(this);
    // Presses on the picture go to the form itself. Every page flip hides
    // one surface, and Qt forgets a press taken by a widget that gets
    // hidden: the release would then reach no one and the drag never end.
    Image1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Image2->setAttribute(Qt::WA_TransparentForMouseEvents);
    directFill_ = platform::X11Fill::ForApplication();
    Image1->SetDirectFill(directFill_.get());
    Image2->SetDirectFill(directFill_.get());
    Label1 = new TLabel(QStringLiteral("Quorvane"), this);
    Label1->setForegroundRole(QPalette::WindowText);
    Label1->setBackgroundRole(QPalette::Button);
    Label1->setAutoFillBackground(true);
    ScaleTitle();

    TimerTopi = new ThreadTimer(TopiInterval, this);
    TimerInit = new ThreadTimer(InitInterval, this);
    TimerTopi->OnTimer = [this] { TimerTopiTimer(); };
    TimerInit->OnTimer = [this] { TimerIniTJvThreadTimer(); };
    TimerTopi->OnError = platform::ShowError;
    TimerInit->OnError = platform::ShowError;
}

TForm1::~TForm1()
{
    TimerInit->SetEnabled(false);
    TimerTopi->SetEnabled(false);
    if (moveCursor_)
        QApplication::restoreOverrideCursor();
}

void TForm1::ShowMaximised(QScreen* target)
{
    if (!target)
        target = platform::ScreenUnderPointer();
    if (target) {
        setScreen(target);
        setGeometry(target->availableGeometry());
    }
    showMaximized();
}

void TForm1::ShowFramed(const QSize& clientSize, QScreen* target)
{
    setWindowFlags(Qt::Window);
    if (target)
        setScreen(target);
    const double ratio = target ? target->devicePixelRatio() : devicePixelRatioF();
    resize(view::ToLogicalSize(clientSize, ratio));
    if (target) {
        QRect frame(QPoint(), size());
        frame.moveCenter(target->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (QWindow* window = windowHandle())
        connect(window, &QWindow::screenChanged, this, &TForm1::FollowScreen, Qt::UniqueConnection);
    FollowScreen();
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

// The surfaces always cover the client area. A repaint here draws into the
// hidden surface and flips without servicing events: the new frame is shown
// as soon as control is back in the event loop, and a resize delivered
// inside another repaint's event servicing cannot nest a further one.
void TForm1::FormResize()
{
    Image1->setGeometry(rect());
    Image2->setGeometry(rect());
    if (grid.Size() == 0 || view.blocksize <= 0)
        return;
    Redraw(heads_);
}

void TForm1::ScaleTitle()
{
    const QScreen* s = screen();
    const double dpi = s ? s->logicalDotsPerInchY() : platform::BaseDpi;
    Label1->setFont(platform::TitleFont(TitlePixels, dpi));
    Label1->move(0, platform::ScaleToDpi(TitleTop, dpi));
    Label1->adjustSize();
}

// A move to another screen can change the text size and the pixel ratio:
// the title follows the first, the surfaces the second. The title also
// follows the screen's own text size when that changes.
void TForm1::FollowScreen()
{
    QScreen* s = screen();
    if (s != screen_) {
        if (screen_)
            disconnect(screen_, nullptr, this, nullptr);
        screen_ = s;
        if (s)
            connect(s, &QScreen::logicalDotsPerInchChanged, this, &TForm1::ScaleTitle);
    }
    ScaleTitle();
    const view::Surface& shown = VisibleSurface();
    if (shown.HasBitmap() &&
        (shown.Bitmap().size() != ClientSize() || shown.Bitmap().devicePixelRatio() != devicePixelRatioF()))
        FormResize();
}

QSize TForm1::ClientSize() const
{
    return view::ToDevice(size(), devicePixelRatioF());
}

void TForm1::FormShow()
{
    TimerTopi->SetEnabled(false);
    TimerInit->SetEnabled(true);
    wheelDownAttached_ = false;
    wheelUpAttached_ = false;
}

// The start-up sequence: build the maze, show it, let the mice go, and
// only then listen to the wheel. It runs once, or once per maze when the
// form loops; the wheel stays detached while a new maze is built.
void TForm1::TimerIniTJvThreadTimer()
{
    TimerInit->SetEnabled(false);
    wheelDownAttached_ = false;
    wheelUpAttached_ = false;
    GenerateMaze();
    IntroZoom();
    PlaceMice();
    wheelDownAttached_ = true;
    wheelUpAttached_ = true;
}

// Carves the maze and places the mice at once, as a run without a window
// does; the mice stay aside until the intro has played.
void TForm1::GenerateMaze()
{
    view = {maze::SizingBlock, 0, 0};
    const QSize client = ClientSize();
    mice::Run run = mice::StartRun(client.width(), client.height(), *random_);
    grid = std::move(run.grid);
    startingMice_ = run.mice;
}

void TForm1::DrawMaze(view::Surface& surface)
{
    view::DrawMaze(surface, grid, view, mice);
}

void TForm1::DrawMouse(view::Surface& surface, int n, bool head)
{
    view::DrawMouse(surface, grid, view, mice, n, head);
}

view::Surface& TForm1::VisibleSurface()
{
    return Image1->isHidden() ? *Image2 : *Image1;
}

// Zooms in from big squares to the final size, each frame centred on the
// surfaces and flipped in whole; stops early once the window is closed.
void TForm1::IntroZoom()
{
    Image1->setVisible(true);
    Image2->setVisible(false);
    view.blocksize = view::IntroFirstBlock;
    while (view.blocksize >= view::IntroLastBlock) {
        const QSize surface = Image2->DeviceSize();
        view.offsetx = view::CentredOffset(surface.width(), grid.W(), view.blocksize);
        view.offsety = view::CentredOffset(surface.height(), grid.H(), view.blocksize);
        view::PageFlip(*Image1, *Image2, [this](view::Surface& s) { DrawMaze(s); });
        --view.blocksize;
        platform::ServiceEvents();
        // A close taken while servicing events ends the intro here: each
        // frame left would only hold up the exit, by a lot on a big screen.
        if (!isVisible())
            break;
        platform::Pause(IntroPause);
    }
    view.blocksize = view::IntroLastBlock;
}

void TForm1::PlaceMice()
{
    mice = startingMice_;
    WIP = false;
    heads_ = true;
    TimerTopi->SetEnabled(true);
}

// One mouse step: move the mice whose turn it is, painting only the squares
// they leave and enter on the visible surface, which shows them within a
// frame (those of the last step at once); end the run when nothing is left
// unmarked; then apply the keys and the drag.
void TForm1::TimerTopiTimer()
{
    if (WIP)
        return;
    WipHold hold(*this);
    view::Surface& s = VisibleSurface();
    const bool finished = mice::Step(grid, mice, [&](int n, bool head) { DrawMouse(s, n, head); });
    if (finished) {
        TimerTopi->SetEnabled(false);
        for (int n = 1; n <= mice::MouseCount; ++n)
            DrawMouse(s, n, false);
        heads_ = false;
        s.Flush();
    } else {
        s.Present(std::chrono::milliseconds(TimerTopi->Interval()));
    }
    ApplyViewInput(false, false);
    if (mouse_down)
        DragView();
    if (finished) {
        emit RunFinished();
        if (loop_) {
            TimerInit->SetInterval(static_cast<int>(loop_->count()));
            TimerInit->SetEnabled(true);
        }
    }
}

void TForm1::FullRepaint(bool heads)
{
    heads_ = heads_ || heads;
    Redraw(heads);
    platform::ServiceEvents();
}

void TForm1::Redraw(bool heads)
{
    view::PageFlip(*Image1, *Image2, [&](view::Surface& s) {
        DrawMaze(s);
        if (heads)
            for (int n = 1; n <= mice::MouseCount; ++n)
                DrawMouse(s, n, true);
    });
}

// Reads the keys (and, for a zoom, the cursor), lets the view's rule apply
// them, and shows the result.
void TForm1::ApplyViewInput(bool zoomIn, bool zoomOut)
{
    using platform::Key;
    view::ViewInput input;
    input.arrows = {keys_.Held(Key::Left), keys_.Held(Key::Right), keys_.Held(Key::Up), keys_.Held(Key::Down)};
    input.zoomIn = zoomIn || keys_.Held(Key::Add);
    input.zoomOut = zoomOut || keys_.Held(Key::Subtract);
    if (input.zoomIn || input.zoomOut) {
        const QPoint p = platform::CursorPos(*this);
        input.cursor = {p.x(), p.y()};
    }
    const view::ViewChange change = view::ApplyViewInput(view, input);
    if (change.readout) {
        Label1->setText(QString::fromStdString(*change.readout));
        Label1->adjustSize();
    }
    if (change.changed) {
        FullRepaint(true);
        emit ViewChanged();
    }
}

void TForm1::DragView()
{
    const QPoint p = platform::CursorPos(*this);
    const int32_t dx = p.x() - xiniz;
    const int32_t dy = p.y() - yiniz;
    if (dx == 0 && dy == 0)
        return;
    view.offsetx += dx;
    view.offsety += dy;
    xiniz = p.x();
    yiniz = p.y();
    FullRepaint(false);
}

void TForm1::Image2MouseDown(int32_t x, int32_t y)
{
    mouse_down = true;
    xiniz = x;
    yiniz = y;
    if (!moveCursor_)
        QApplication::setOverrideCursor(Qt::SizeAllCursor);
    moveCursor_ = true;
}

void TForm1::Image1MouseUp()
{
    mouse_down = false;
    if (moveCursor_)
        QApplication::restoreOverrideCursor();
    moveCursor_ = false;
}

void TForm1::FormMouseWheelDown()
{
    WheelZoom(true);
}

void TForm1::FormMouseWheelUp()
{
    WheelZoom(false);
}

// WIP can only be held by an operation further up this thread's call
// stack, which resumes only after this handler returns; so instead of
// waiting for it, the zoom is queued and performed once the holder has
// released WIP. While zooms are queued, later ones join the queue too, so
// notches are always performed in the order they came.
void TForm1::WheelZoom(bool in)
{
    if (WIP || !deferredZooms_.empty()) {
        deferredZooms_.push_back(in);
        return;
    }
    PerformZoom(in);
}

// A wheel zoom detaches its own handler while it runs, so further notches
// of the same direction are dropped.
void TForm1::PerformZoom(bool in)
{
    bool& attached = in ? wheelDownAttached_ : wheelUpAttached_;
    attached = false;
    struct Reattach {
        bool& attached;
        ~Reattach() { attached = true; }
    } reattach{attached};
    WipHold hold(*this);
    ApplyViewInput(in, !in);
}

// Whenever WIP is released with zooms queued, a drain is posted, so a
// queue left non-empty always has one coming.
void TForm1::ReleaseWip()
{
    WIP = false;
    if (!deferredZooms_.empty())
        QMetaObject::invokeMethod(this, &TForm1::RunDeferredWheel, Qt::QueuedConnection);
}

void TForm1::RunDeferredWheel()
{
    while (!WIP && !deferredZooms_.empty()) {
        const bool in = deferredZooms_.front();
        deferredZooms_.pop_front();
        ReportingErrors([&] { PerformZoom(in); });
    }
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (!keys_.Handle(*event))
        QWidget::keyPressEvent(event);
}

void TForm1::keyReleaseEvent(QKeyEvent* event)
{
    if (!keys_.Handle(*event))
        QWidget::keyReleaseEvent(event);
}

void TForm1::focusOutEvent(QFocusEvent* event)
{
    keys_.ReleaseAll();
    QWidget::focusOutEvent(event);
}

void TForm1::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = view::ToDevice(event->position(), devicePixelRatioF());
    Image2MouseDown(p.x(), p.y());
}

void TForm1::mouseReleaseEvent(QMouseEvent*)
{
    Image1MouseUp();
}

// One wheel event per notch of accumulated rotation: smaller movements add
// up, and a movement of several notches gives that many events in a row.
// Rotation toward the user (negative) is wheel down. A detached handler's
// notches are consumed and dropped. Modifier keys make no difference, but
// Qt on X11 reports a vertical wheel turned with Alt held as horizontal
// rotation, so with Alt the horizontal axis counts too.
void TForm1::wheelEvent(QWheelEvent* event)
{
    wheelDelta_ += event->angleDelta().y();
    if (event->modifiers() & Qt::AltModifier)
        wheelDelta_ += event->angleDelta().x();
    while (wheelDelta_ >= NotchDelta || wheelDelta_ <= -NotchDelta) {
        const bool down = wheelDelta_ < 0;
        wheelDelta_ += down ? NotchDelta : -NotchDelta;
        if (down && wheelDownAttached_)
            ReportingErrors([this] { FormMouseWheelDown(); });
        else if (!down && wheelUpAttached_)
            ReportingErrors([this] { FormMouseWheelUp(); });
    }
    event->accept();
}
