#include "Unit1.h"

#include <algorithm>
#include <exception>

#include "navigation.h"
#include "run.h"

int form::ScaleToDpi(int pixels, double logicalDpi)
{
    return view::RoundDiv(pixels * logicalDpi, BaseDpi);
}

int32_t form::SquareFor(view::SquareChoice choice, double logicalDpi)
{
    if (!choice.automatic)
        return choice.pixels;
    return std::clamp(ScaleToDpi(maze::DefaultSquare, logicalDpi), maze::MinSquare, maze::MaxSquare);
}

TForm1::TForm1(form::Platform& platform, maze::RandomSource* random)
    : TimerTopi(TopiInterval, [&platform](std::function<void()> task) { platform.Post(std::move(task)); }),
      TimerInit(InitInterval, [&platform](std::function<void()> task) { platform.Post(std::move(task)); }),
      platform_(platform),
      random_(random ? random : &ownRandom_),
      handOver_(platform),
      wheel_(WIP, platform, [this](bool in) { PerformZoom(in); })
{
    if (!random)
        ownRandom_.Randomize();
    Label1.Caption = "Quorvane";
    ScaleTitle();
    const view::Size client = platform_.ClientSize();
    Image1.SetSize(client);
    Image2.SetSize(client);
    Image1.SetVisible(true);
    Image2.SetVisible(true);
    TimerTopi.OnTimer = [this] { TimerTopiTimer(); };
    TimerInit.OnTimer = [this] { TimerIniTJvThreadTimer(); };
    TimerTopi.OnError = [this](const std::string& text) { platform_.ShowError(text); };
    TimerInit.OnError = [this](const std::string& text) { platform_.ShowError(text); };
}

TForm1::~TForm1()
{
    TimerInit.SetEnabled(false);
    TimerTopi.SetEnabled(false);
    if (sizeAll_)
        platform_.SetCursorShape(form::CursorShape::Default);
}

void TForm1::ScaleTitle()
{
    const double dpi = platform_.TextDpi();
    Label1.pixelHeight = form::ScaleToDpi(TitlePixels, dpi);
    Label1.top = form::ScaleToDpi(TitleTop, dpi);
    platform_.ShowLabel(Label1.Caption, Label1.pixelHeight, Label1.top);
}

void TForm1::SetCaption(std::string caption)
{
    Label1.Caption = std::move(caption);
    platform_.ShowLabel(Label1.Caption, Label1.pixelHeight, Label1.top);
}

// The surfaces always cover the client area. A repaint here draws into the
// hidden surface and flips without servicing events: the new frame is shown
// as soon as control is back in the event loop, and a resize delivered
// inside another repaint's event servicing cannot nest a further one. The
// picture stays what it was: with the heads while they are shown, and once
// the run has ended with each mouse's square in its trail colour, as the
// last step left it.
void TForm1::FormResize()
{
    const view::Size client = platform_.ClientSize();
    Image1.SetSize(client);
    Image2.SetSize(client);
    if (grid.Size() == 0 || view.blocksize <= 0)
        return;
    Redraw(heads_);
}

// A move to another screen can change the text size and the size in
// device pixels: the title follows the first, the surfaces the second.
void TForm1::FormScreenChanged()
{
    ScaleTitle();
    const view::Surface& shown = VisibleSurface();
    if (shown.HasBitmap() && shown.GetBitmap().GetSize() != platform_.ClientSize())
        FormResize();
}

void TForm1::FormShow()
{
    TimerTopi.SetEnabled(false);
    TimerInit.SetEnabled(true);
    wheelDownAttached_ = false;
    wheelUpAttached_ = false;
}

// The start-up sequence: build the maze, show it, let the mice go, and
// only then listen to the wheel. It runs once, or once per maze when the
// form loops; the wheel stays detached while a new maze is built.
void TForm1::TimerIniTJvThreadTimer()
{
    TimerInit.SetEnabled(false);
    wheelDownAttached_ = false;
    wheelUpAttached_ = false;
    GenerateMaze();
    IntroZoom();
    PlaceMice();
    wheelDownAttached_ = true;
    wheelUpAttached_ = true;
}

// Carves the maze and places the mice at once, as a run without a window
// does; the mice stay aside until the intro has played. The square size
// is taken here, for the screen the window is on now, and holds for this
// maze; an automatic one grows as the title does in device pixels, with
// the text size and the layout's scale.
void TForm1::GenerateMaze()
{
    square_ = form::SquareFor(squareChoice_, platform_.TextDpi() * platform_.PixelRatio());
    view = {maze::SizingBlockFor(square_), 0, 0};
    finished_ = false;
    const view::Size client = platform_.ClientSize();
    mice::Run run = mice::StartRun(client.width, client.height, *random_, square_);
    grid = std::move(run.grid);
    startingMice_ = run.mice;
}

void TForm1::DrawMaze(view::Surface& surface)
{
    view::DrawMaze(surface, grid, view, mice);
}

void TForm1::DrawMouse(view::Surface& surface, int n, bool head)
{
    if (view::DrawMouse(surface, grid, view, mice, n, head) && surface.Visible())
        handOver_.Filled(surface);
}

// Zooms in from big squares to the maze's square size, each frame centred
// on the surfaces and flipped in whole; stops early once the window is
// closed.
void TForm1::IntroZoom()
{
    Image1.SetVisible(true);
    Image2.SetVisible(false);
    for (int32_t frame = 0; frame < view::IntroFrames; ++frame) {
        view.blocksize = view::IntroBlock(square_, frame);
        const view::Size surface = Image2.DeviceSize();
        view.offsetx = view::CentredOffset(surface.width, grid.W(), view.blocksize);
        view.offsety = view::CentredOffset(surface.height, grid.H(), view.blocksize);
        Redraw(false);
        platform_.ServiceEvents();
        // A close taken while servicing events ends the intro here: each
        // frame left would only hold up the exit, by a lot on a big screen.
        if (!platform_.Showing())
            break;
        platform_.Pause(std::chrono::milliseconds(IntroPause));
    }
    view.blocksize = square_;
}

void TForm1::PlaceMice()
{
    mice = startingMice_;
    WIP = false;
    heads_ = true;
    TimerTopi.SetEnabled(true);
}

// One mouse step: move the mice whose turn it is, painting only the squares
// they leave and enter on the visible surface, which shows them within a
// frame (those of the last step at once); end the run when nothing is left
// unmarked; then apply the keys and the drag.
void TForm1::TimerTopiTimer()
{
    if (WIP)
        return;
    form::WheelQueue::Hold hold(wheel_);
    view::Surface& s = VisibleSurface();
    const bool finished = mice::Step(grid, mice, [&](int n, bool head) { DrawMouse(s, n, head); });
    if (finished) {
        TimerTopi.SetEnabled(false);
        for (int n = 1; n <= mice::MouseCount; ++n)
            DrawMouse(s, n, false);
        heads_ = false;
        finished_ = true;
        handOver_.Flush(s);
    } else if (TimerTopi.Enabled()) {
        handOver_.Present(s, std::chrono::milliseconds(TimerTopi.Interval()));
    } else {
        handOver_.Present(s, std::nullopt);   // no tick follows this step
    }
    ApplyViewInput(false, false);
    if (mouse_down)
        DragView();
    if (finished) {
        if (OnRunFinished)
            OnRunFinished();
        if (loop_) {
            TimerInit.SetInterval(static_cast<int>(loop_->count()));
            TimerInit.SetEnabled(true);
        }
    }
}

void TForm1::FullRepaint(bool heads)
{
    heads_ = heads_ || heads;
    Redraw(heads);
    platform_.ServiceEvents();
}

void TForm1::Redraw(bool heads)
{
    view::PageFlip(Image1, Image2, [&](view::Surface& s) {
        DrawMaze(s);
        if (heads || finished_)
            for (int n = 1; n <= mice::MouseCount; ++n)
                DrawMouse(s, n, heads);
    });
    platform_.ShowSurface(VisibleSurface());
}

// Reads the keys (and, for a zoom, the cursor), lets the view's rule apply
// them, and shows the result.
void TForm1::ApplyViewInput(bool zoomIn, bool zoomOut)
{
    using form::Key;
    const auto held = [this](Key key) { return platform_.KeyHeld(key); };
    view::ViewInput input;
    input.arrows = {held(Key::Left), held(Key::Right), held(Key::Up), held(Key::Down)};
    input.zoomIn = zoomIn || held(Key::Add);
    input.zoomOut = zoomOut || held(Key::Subtract);
    input.square = square_;
    if (input.zoomIn || input.zoomOut)
        input.cursor = platform_.CursorPos();
    const view::ViewChange change = view::ApplyViewInput(view, input);
    if (change.readout)
        SetCaption(*change.readout);
    if (change.changed) {
        FullRepaint(true);
        if (OnViewChanged)
            OnViewChanged();
    }
}

void TForm1::DragView()
{
    const view::Point p = platform_.CursorPos();
    const int32_t dx = p.x - xiniz;
    const int32_t dy = p.y - yiniz;
    if (dx == 0 && dy == 0)
        return;
    view::MoveView(view, dx, dy);
    xiniz = p.x;
    yiniz = p.y;
    FullRepaint(false);
}

void TForm1::Image2MouseDown(int32_t x, int32_t y)
{
    mouse_down = true;
    xiniz = x;
    yiniz = y;
    if (!sizeAll_)
        platform_.SetCursorShape(form::CursorShape::SizeAll);
    sizeAll_ = true;
}

void TForm1::Image1MouseUp()
{
    mouse_down = false;
    if (sizeAll_)
        platform_.SetCursorShape(form::CursorShape::Default);
    sizeAll_ = false;
}

void TForm1::FormKeyDown(form::Key key)
{
    if (key == form::Key::Escape)
        platform_.Close();
}

// One notch per NotchDelta of accumulated rotation: smaller movements add
// up, and a movement of several notches gives that many notches in a row.
// Rotation toward the user (negative) is wheel down. A detached handler's
// notches are consumed and dropped. An error that escapes a zoom is shown
// and the program goes on (the zoom's WIP and handler are restored by then).
void TForm1::FormMouseWheel(int delta)
{
    wheelDelta_ += delta;
    while (wheelDelta_ >= NotchDelta || wheelDelta_ <= -NotchDelta) {
        const bool down = wheelDelta_ < 0;
        wheelDelta_ += down ? NotchDelta : -NotchDelta;
        if (down ? !wheelDownAttached_ : !wheelUpAttached_)
            continue;
        try {
            if (down)
                FormMouseWheelDown();
            else
                FormMouseWheelUp();
        } catch (const std::exception& error) {
            platform_.ShowError(error.what());
        } catch (...) {
            platform_.ShowError("Unknown error");
        }
    }
}

void TForm1::FormMouseWheelDown()
{
    wheel_.Zoom(true);
}

void TForm1::FormMouseWheelUp()
{
    wheel_.Zoom(false);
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
    form::WheelQueue::Hold hold(wheel_);
    ApplyViewInput(in, !in);
}
