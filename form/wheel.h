#pragma once

#include <deque>
#include <functional>

#include "lifetime.h"
#include "platform.h"

namespace form {

// The busy flag WIP and the wheel zooms that wait for it. A mouse step or
// a wheel zoom holds WIP while it runs; both service window events inside,
// so a wheel notch can arrive while WIP is held. WIP can only be held by
// an operation further up the UI thread's call stack, which resumes only
// after the notch's handler returns; so instead of waiting for it, the
// zoom is queued and performed once the holder has released WIP. While
// zooms are queued, later ones join the queue too, so notches are always
// performed in the order they came.
class WheelQueue {
public:
    // `perform` zooms in (true) or out; it runs holding WIP.
    WheelQueue(bool& wip, Platform& platform, std::function<void(bool in)> perform)
        : wip_(wip), platform_(platform), perform_(std::move(perform))
    {
    }

    // Holds WIP for its lifetime and releases it however the operation
    // ends, an escaping error included.
    class Hold {
    public:
        explicit Hold(WheelQueue& queue) : queue_(queue) { queue_.wip_ = true; }
        ~Hold() { queue_.Release(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        WheelQueue& queue_;
    };

    // A zoom the wheel asked for: performed now, or queued behind WIP or
    // behind zooms queued earlier.
    void Zoom(bool in);
    bool Empty() const { return queued_.empty(); }

private:
    // Whenever WIP is released with zooms queued, a drain is posted, so a
    // queue left non-empty always has one coming.
    void Release();
    void Drain();

    bool& wip_;
    Platform& platform_;
    std::function<void(bool in)> perform_;
    std::deque<bool> queued_;   // true: zoom in
    Lifetime lifetime_;
};

}  // namespace form
