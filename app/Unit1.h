#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include "geometry.h"
#include "grid.h"
#include "mice.h"
#include "platform.h"
#include "random.h"
#include "run.h"
#include "surface.h"
#include "threadtimer.h"

// The label on top of the picture. It takes the mouse presses and releases
// made on it, so they start no drag.
class TLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The program's one window. It owns the maze, the view, the mice and the
// drag state, wires the timers to the start-up sequence and the mouse
// step, and turns input into view changes.
class TForm1 : public QWidget {
    Q_OBJECT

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
    explicit TForm1(maze::RandomSource* random = nullptr);
    ~TForm1() override;

    // Shows the window maximised on `target`, by default the monitor under
    // the pointer or else the primary one; where no window manager honours
    // that, it still covers the monitor's available area.
    void ShowMaximised(QScreen* target = nullptr);
    // Shows an ordinary framed window whose client area has the given size
    // in device pixels; on `target`, if given, centred on it.
    void ShowFramed(const QSize& clientSize, QScreen* target = nullptr);

    // After each finished run, waits `pause`, then carves a new maze for
    // the current size and runs the start-up sequence again, for ever.
    // Without it the finished picture stays.
    void SetLoop(std::optional<std::chrono::milliseconds> pause) { loop_ = pause; }

    // Components, in stacking order.
    view::Surface* Image1;
    view::Surface* Image2;
    TLabel* Label1;
    ThreadTimer* TimerTopi;
    ThreadTimer* TimerInit;

    // State.
    maze::Grid grid;            // totc, totr, Lab
    view::Geometry view;        // blocksize, offsetx, offsety
    mice::Mice mice;            // Topi, dariempire
    bool mouse_down = false;
    int32_t xiniz = 0;
    int32_t yiniz = 0;
    bool WIP = false;           // a mouse step or a wheel zoom is in progress

    // Handlers and steps, public so that tests can drive them one by one.
    void FormShow();
    void TimerIniTJvThreadTimer();
    void GenerateMaze();
    void IntroZoom();
    void PlaceMice();
    void TimerTopiTimer();
    void ApplyViewInput(bool zoomIn, bool zoomOut);
    void DragView();
    void Image2MouseDown(int32_t x, int32_t y);
    void Image1MouseUp();
    void FormMouseWheelDown();
    void FormMouseWheelUp();

    // The client area changed size (or moved to a screen of another pixel
    // ratio): the surfaces take the new size and, once the maze is shown,
    // the current view is repainted at once, heads included while they are
    // on screen, so no part of the window is left unpainted or stale.
    void FormResize();
    // Sets the title's font and position for the screen's text size.
    void ScaleTitle();
    // The client area in device pixels, the unit of the whole view.
    QSize ClientSize() const;

    void DrawMaze(view::Surface& surface);
    void DrawMouse(view::Surface& surface, int n, bool head);
    view::Surface& VisibleSurface();
    bool WheelAttached() const { return wheelDownAttached_ && wheelUpAttached_; }

    // The form's key state, as of the events it has processed.
    const platform::KeyState& Keys() const { return keys_; }

signals:
    // Emitted when the run has ended: the last passage square is marked.
    void RunFinished();
    // Emitted after key or wheel input changed the view and it was repainted.
    void ViewChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    class WipHold;
    void WheelZoom(bool in);
    void PerformZoom(bool in);
    void RunDeferredWheel();
    void ReleaseWip();
    void FullRepaint(bool heads);
    void Redraw(bool heads);
    void FollowScreen();

    maze::DefaultRandom ownRandom_;
    maze::RandomSource* random_;
    mice::Mice startingMice_;          // placed with the maze, let go after the intro
    std::optional<std::chrono::milliseconds> loop_;
    platform::KeyState keys_;
    bool shown_ = false;
    bool heads_ = false;               // the visible picture shows the heads
    QPointer<QScreen> screen_;         // whose text size the title follows; gone with an unplugged monitor
    bool moveCursor_ = false;
    bool wheelDownAttached_ = false;
    bool wheelUpAttached_ = false;
    int wheelDelta_ = 0;
    std::deque<bool> deferredZooms_;   // true: zoom in
    std::unique_ptr<view::DirectFill> directFill_;   // the window system's way to the window, if any
};
