#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "Unit1.h"
#include "platform.h"

namespace win {

// Where a form's window goes: its own caption-less window maximised on a
// monitor, an ordinary framed window of a client size, a child filling
// another program's window (the screen saver's preview), or a topmost
// window covering a monitor exactly (the screen saver).
struct Placement {
    enum class Kind { Maximised, Framed, Child, Cover } kind = Kind::Maximised;
    RECT monitor{};          // Maximised, Cover: the monitor's rectangle; Framed: centred on its work area
    SIZE client{};           // Framed: the client size in device pixels
    HWND parent = nullptr;   // Child: the window to fill
    bool title = true;       // whether the title is shown
};

// The form's window on Win32: forwards the window's messages to the form's
// handlers and carries out what the form asks of its platform. The visible
// surface's bitmap is painted straight from its rows (a top-down 32-bit
// DIB); squares filled during a run are drawn straight on the window as
// solid rectangles. The title is drawn over the picture.
class Window final : public form::Platform {
public:
    Window(const Placement& placement, maze::RandomSource* random);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    TForm1& Form() { return *form_; }
    HWND Handle() const { return hwnd_; }
    // Shows the window; the form's start-up begins.
    void Show();
    // Called once the window is gone (closed, or its parent destroyed).
    std::function<void()> OnDestroyed;
    // Called for input the window takes (the screen saver ends on it);
    // without it input goes to the form.
    std::function<bool(UINT message, WPARAM, LPARAM)> OnInput;

    // form::Platform
    view::Size ClientSize() const override;
    double TextDpi() const override;
    // The window is per-monitor DPI aware: its layout is in device pixels.
    double PixelRatio() const override { return 1.0; }
    bool Showing() const override { return hwnd_ != nullptr && IsWindowVisible(hwnd_); }
    void Close() override;
    void ServiceEvents() override;
    void Pause(std::chrono::milliseconds duration) override;
    form::Clock::time_point Now() const override { return form::Clock::now(); }
    void Post(std::function<void()> task) override;
    bool KeyHeld(form::Key key) const override;
    view::Point CursorPos() const override;
    void SetCursorShape(form::CursorShape shape) override;
    void ShowLabel(const std::string& caption, int pixelHeight, int top) override;
    void ShowSurface(const view::Surface& surface) override;
    void ShowSquares(const view::Surface& surface, const std::vector<view::SquareFill>& fills,
                     form::Settle settle) override;
    std::chrono::microseconds FramePeriod() const override;
    void ShowError(const std::string& text) override;

    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();
    void PaintTitle(HDC dc);
    // The title's rectangle for its text and font, measured when they change.
    RECT MeasureTitle() const;

    // Read by the timers' workers when they post.
    std::atomic<HWND> hwnd_ = nullptr;
    Placement placement_;
    std::unique_ptr<TForm1> form_;
    std::string caption_;
    int titleHeight_ = 0;
    int titleTop_ = 0;
    RECT title_{};   // where the title is drawn; squares are not drawn over it
    HFONT font_ = nullptr;
    bool sizeAll_ = false;
    bool shown_ = false;
};

// The window class every form's window uses; registered once.
void RegisterWindowClass(HINSTANCE instance);

// UTF-8 <-> UTF-16.
std::wstring Wide(const std::string& text);
std::string Utf8(const std::wstring& text);

}  // namespace win
