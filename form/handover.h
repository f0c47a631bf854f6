#pragma once

#include <chrono>

#include "platform.h"
#include "surface.h"

namespace form {

// Squares filled on the visible surface reach the screen in batches rather
// than one by one: the surface collects them, and Present, Flush or, at
// the latest, the frame timer one frame of the screen after the first of
// them hands the batch over. The screen shows one picture per frame, so no
// square is shown later than its frame would allow, while a caller that
// fills more often than the screen's frames (the mouse step) hands over
// fewer, larger batches: less work on both sides of the connection to the
// display.
class HandOver {
public:
    explicit HandOver(Platform& platform) : platform_(platform) {}

    // Squares wait on `surface`: the first of a batch starts the frame's
    // clock.
    void Filled(view::Surface& surface);
    // The caller fills again in about nextFill: the squares waiting now are
    // handed over at once unless they can wait for that fill and still go
    // within one frame of the first of them.
    void Present(view::Surface& surface, std::chrono::milliseconds nextFill);
    // Hands the waiting squares over now.
    void Send(view::Surface& surface);
    // Hands them over now as the settled picture (see Settle).
    void Flush(view::Surface& surface);

private:
    Platform& platform_;
    Clock::time_point since_;
};

}  // namespace form
