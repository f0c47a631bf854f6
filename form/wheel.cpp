#include "wheel.h"

#include <exception>

namespace form {

void WheelQueue::Zoom(bool in)
{
    if (wip_ || !queued_.empty()) {
        queued_.push_back(in);
        return;
    }
    perform_(in);
}

void WheelQueue::Release()
{
    wip_ = false;
    if (!queued_.empty())
        platform_.Post(lifetime_.Bind([this] { Drain(); }));
}

// A drain runs from the event loop, which must not see an exception: an
// error that escapes a zoom is shown, as one that escapes a timer's
// handler is, and the drain goes on.
void WheelQueue::Drain()
{
    while (!wip_ && !queued_.empty()) {
        const bool in = queued_.front();
        queued_.pop_front();
        try {
            perform_(in);
        } catch (const std::exception& error) {
            platform_.ShowError(error.what());
        } catch (...) {
            platform_.ShowError("Unknown error");
        }
    }
}

}  // namespace form
