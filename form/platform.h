#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "bitmap.h"
#include "geometry.h"

namespace view {
class Surface;
struct SquareFill;
}  // namespace view

namespace form {

// The keys the view polls, and Escape, which closes the window.
enum class Key { Left, Right, Up, Down, Add, Subtract, Escape };

enum class CursorShape { Default, SizeAll };

// How squares that are already on the screen relate to what the front end
// keeps of the window: Drawn squares may have gone straight to the
// screen; Settled ones must also be in whatever copy the front end shows
// the window from again (the end of a run, after which nothing else is
// painted).
enum class Settle { Drawn, Settled };

using Clock = std::chrono::steady_clock;

// What the form asks of the desktop it runs on. Each front end (the
// toolkit's window, a Win32 window, the tests' in-memory one) implements
// it; the form calls it only from the UI thread, except Post, which the
// timers' workers call.
class Platform {
public:
    virtual ~Platform() = default;

    // The window's client area, in device pixels: the surfaces' size.
    virtual view::Size ClientSize() const = 0;
    // The text size of the window's screen, in logical dots per inch
    // (96 at 100 %).
    virtual double TextDpi() const = 0;
    // Device pixels per pixel of the window's layout: above 1 where the
    // window system scales the layout, as a scaled Wayland output does,
    // and the title grows by it as well as by the text size.
    virtual double PixelRatio() const = 0;
    // Whether the window is still shown; false once it has been closed.
    virtual bool Showing() const = 0;
    // Closes the window, which ends the program.
    virtual void Close() = 0;

    // Dispatches pending window events until none is left. Handlers of the
    // form may run nested inside.
    virtual void ServiceEvents() = 0;
    // Sleeps on the UI thread.
    virtual void Pause(std::chrono::milliseconds duration) = 0;
    virtual Clock::time_point Now() const = 0;
    // Runs `task` on the UI thread once it gets back to its event loop.
    // Safe to call from any thread.
    virtual void Post(std::function<void()> task) = 0;

    // Whether the key is held now.
    virtual bool KeyHeld(Key key) const = 0;
    // The cursor in client coordinates, in device pixels.
    virtual view::Point CursorPos() const = 0;
    virtual void SetCursorShape(CursorShape shape) = 0;

    // The label's text, its character height in pixels and its top edge;
    // the label sizes itself to its text.
    virtual void ShowLabel(const std::string& caption, int pixelHeight, int top) = 0;

    // The visible surface changed as a whole (a page flip, a new size):
    // show it, or the window's background where it has no bitmap.
    virtual void ShowSurface(const view::Surface& surface) = 0;
    // Shows squares filled on the visible surface, in the order they were
    // filled (a square filled twice ends in its last colour).
    virtual void ShowSquares(const view::Surface& surface, const std::vector<view::SquareFill>& fills,
                             Settle settle) = 0;
    // One frame of the window's screen.
    virtual std::chrono::microseconds FramePeriod() const = 0;

    // An error escaped a handler: show its text; the program goes on.
    virtual void ShowError(const std::string& text) = 0;
};

}  // namespace form
