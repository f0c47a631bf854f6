#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bitmap.h"
#include "platform.h"
#include "surface.h"

// A front end that keeps its window in memory: the screen is a bitmap the
// form's hand-overs paint, events are tasks the test feeds in order, keys
// and the cursor are what the test sets, and the clock is the system's
// steady clock plus whatever the test (or a pause of the form) advances it
// by. The form's timers run for real; their ticks arrive through Post and
// run when events are serviced or the loop runs.
class MemoryPlatform : public form::Platform {
public:
    explicit MemoryPlatform(view::Size client = {640, 480}) : client_(client) {}

    // What the test controls.
    void SetClientSize(view::Size size) { client_ = size; }
    void SetTextDpi(double dpi) { dpi_ = dpi; }
    void SetPixelRatio(double ratio) { ratio_ = ratio; }
    void SetKey(form::Key key, bool held);
    void SetCursor(view::Point p) { cursor_ = p; }
    void SetFramePeriod(std::chrono::microseconds period) { frame_ = period; }
    // Queues an input event; it runs when events are next serviced.
    void Feed(std::function<void()> event);
    // Moves the clock on.
    void Advance(std::chrono::microseconds by) { advanced_ += by; }
    // Runs the event loop: posted ticks and fed events, until `done` holds or `timeout` of real time has passed; returns
    // whether `done` held.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // What the form did.
    struct Label {
        std::string caption;
        int pixelHeight = 0;
        int top = 0;
    };
    // The window's picture: the surface shown last with the squares handed
    // over since; empty while the background shows.
    const view::Bitmap& Screen() const { return screen_; }
    bool ShowsBackground() const { return background_; }
    const Label& GetLabel() const { return label_; }
    form::CursorShape Cursor() const { return cursor_shape_; }
    // Whole shows (page flips and repaints) and square hand-overs so far.
    int Shows() const { return shows_; }
    const std::vector<std::vector<view::SquareFill>>& Batches() const { return batches_; }
    int SettledBatches() const { return settled_; }
    const std::vector<std::chrono::milliseconds>& Pauses() const { return pauses_; }
    int Services() const { return services_; }
    const std::vector<std::string>& Errors() const { return errors_; }
    // Called after each whole show, for tests that look at every frame.
    std::function<void()> OnShow;
    // Called at each servicing of events, before the queued events run.
    std::function<void()> OnService;

    // form::Platform
    view::Size ClientSize() const override { return client_; }
    double TextDpi() const override { return dpi_; }
    double PixelRatio() const override { return ratio_; }
    bool Showing() const override { return showing_; }
    void Close() override { showing_ = false; }
    void ServiceEvents() override;
    void Pause(std::chrono::milliseconds duration) override;
    form::Clock::time_point Now() const override;
    void Post(std::function<void()> task) override;
    bool KeyHeld(form::Key key) const override { return keys_.count(key) != 0; }
    view::Point CursorPos() const override { return cursor_; }
    void SetCursorShape(form::CursorShape shape) override { cursor_shape_ = shape; }
    void ShowLabel(const std::string& caption, int pixelHeight, int top) override;
    void ShowSurface(const view::Surface& surface) override;
    void ShowSquares(const view::Surface& surface, const std::vector<view::SquareFill>& fills,
                     form::Settle settle) override;
    std::chrono::microseconds FramePeriod() const override { return frame_; }
    void ShowError(const std::string& text) override { errors_.push_back(text); }

private:
    // Runs what is queued now, and what those queue in turn.
    void RunQueued();

    view::Size client_;
    double dpi_ = 96.0;
    double ratio_ = 1.0;
    bool showing_ = true;
    std::set<form::Key> keys_;
    view::Point cursor_{0, 0};
    std::chrono::microseconds frame_{16'667};
    std::chrono::microseconds advanced_{0};

    std::mutex mutex_;   // guards queue_, which the timers' workers post to
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_;

    view::Bitmap screen_;
    bool background_ = true;
    Label label_;
    form::CursorShape cursor_shape_ = form::CursorShape::Default;
    int shows_ = 0;
    int settled_ = 0;
    int services_ = 0;
    std::vector<std::vector<view::SquareFill>> batches_;
    std::vector<std::chrono::milliseconds> pauses_;
    std::vector<std::string> errors_;
};
