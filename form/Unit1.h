#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "geometry.h"
#include "grid.h"
#include "handover.h"
#include "mice.h"
#include "platform.h"
#include "random.h"
#include "surface.h"
#include "threadtimer.h"
#include "wheel.h"

namespace form {

// Text sizes are given for BaseDpi, the screen text size of 100 %.
inline constexpr double BaseDpi = 96.0;

// A length of the window's layout, given in pixels at BaseDpi, for a screen
// of the given text size (logical dpi), rounded ties to even.
int ScaleToDpi(int pixels, double logicalDpi);

// The square size a choice gives on a screen of this text size, in dots
// per inch of device pixels: an automatic one is the default square
// scaled like the layout (16 at 144 dpi, 22 at 192), kept within the
// sizes a user may choose.
int32_t SquareFor(view::SquareChoice choice, double logicalDpi);

}  // namespace form

// The title on top of the picture: its text and its size for the screen's
// text size. The front end draws it.
struct TLabel {
    std::string Caption;
    int pixelHeight = 0;   // character height
    int top = 0;
};

// The program's one window, without the window system: it owns the maze,
// the view, the mice and the drag state, wires the timers to the start-up
// sequence and the mouse step, and turns input into view changes. A front
// end shows it: it forwards its window's events to the handlers below and
// carries out what the form asks of its Platform.
class TForm1 {
public:
    static constexpr int TopiInterval = 10;      // ms between mouse steps
    static constexpr int InitInterval = 500;     // ms from showing to building
    static constexpr int IntroPause = 10;        // ms between intro frames
    static constexpr int TitlePixels = 40;       // title font and top at 96 dpi
    static constexpr int TitleTop = 4;
    static constexpr int NotchDelta = 120;       // wheel rotation of one notch

    // Every run the form starts draws from `random`, which the caller seeds
    // once (main from --seed or the clock). Without one the form owns a
    // generator seeded from the clock when it is made.
    explicit TForm1(form::Platform& platform, maze::RandomSource* random = nullptr);
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // Milliseconds between mouse steps.
    void SetStepInterval(int ms) { TimerTopi.SetInterval(ms); }
    // After each finished run, waits `pause`, then carves a new maze for
    // the current size and runs the start-up sequence again, for ever.
    // Without it the finished picture stays.
    void SetLoop(std::optional<std::chrono::milliseconds> pause) { loop_ = pause; }
    // The square size each new maze is sized and shown for; the default
    // square unless set.
    void SetSquare(view::SquareChoice choice) { squareChoice_ = choice; }
    // The square size of the current maze, taken when it was carved.
    int32_t Square() const { return square_; }

    // Components.
    view::Surface Image1;
    view::Surface Image2;
    TLabel Label1;
    form::ThreadTimer TimerTopi;
    form::ThreadTimer TimerInit;

    // State.
    maze::Grid grid;            // totc, totr, Lab
    view::Geometry view;        // blocksize, offsetx, offsety
    mice::Mice mice;            // Topi, dariempire
    bool mouse_down = false;
    int32_t xiniz = 0;
    int32_t yiniz = 0;
    bool WIP = false;           // a mouse step or a wheel zoom is in progress

    // Called when the run has ended (the last passage square is marked),
    // and after key or wheel input changed the view and it was repainted.
    std::function<void()> OnRunFinished;
    std::function<void()> OnViewChanged;

    // Handlers: the front end calls these for its window's events.
    void FormShow();                     // the window is shown, the first time
    void FormResize();                   // the client area changed size
    void FormScreenChanged();            // moved to another screen, or its text size changed
    void Image2MouseDown(int32_t x, int32_t y);   // a button pressed, in device pixels
    void Image1MouseUp();
    void FormMouseWheel(int delta);      // wheel rotation, NotchDelta a notch, negative toward the user
    void FormKeyDown(form::Key key);

    // Steps, public so that tests can drive them one by one.
    void TimerIniTJvThreadTimer();
    void GenerateMaze();
    void IntroZoom();
    void PlaceMice();
    void TimerTopiTimer();
    void ApplyViewInput(bool zoomIn, bool zoomOut);
    void DragView();
    void FormMouseWheelDown();
    void FormMouseWheelUp();
    // Sets the title's size and position for the screen's text size.
    void ScaleTitle();

    void DrawMaze(view::Surface& surface);
    void DrawMouse(view::Surface& surface, int n, bool head);
    view::Surface& VisibleSurface() { return Image1.Visible() ? Image1 : Image2; }
    const view::Surface& VisibleSurface() const { return Image1.Visible() ? Image1 : Image2; }
    bool WheelAttached() const { return wheelDownAttached_ && wheelUpAttached_; }
    // Whether the picture shows the mice's heads.
    bool HeadsShown() const { return heads_; }

private:
    void PerformZoom(bool in);
    void SetCaption(std::string caption);
    void FullRepaint(bool heads);
    void Redraw(bool heads);

    form::Platform& platform_;
    maze::DefaultRandom ownRandom_;
    maze::RandomSource* random_;
    mice::Mice startingMice_;          // placed with the maze, let go after the intro
    std::optional<std::chrono::milliseconds> loop_;
    view::SquareChoice squareChoice_;
    int32_t square_ = maze::DefaultSquare;
    form::HandOver handOver_;
    form::WheelQueue wheel_;
    bool heads_ = false;               // the visible picture shows the heads
    bool finished_ = false;            // the run has ended: the mice's squares show their trail colours
    bool wheelDownAttached_ = false;
    bool wheelUpAttached_ = false;
    int wheelDelta_ = 0;
    bool sizeAll_ = false;             // the cursor shows a drag
};
