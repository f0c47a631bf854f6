#pragma once

#include <chrono>
#include <optional>

#include "platform.h"
#include "surface.h"

namespace form {

// Squares filled on the visible surface reach the screen in batches rather
// than one by one: the surface collects them, and Present or Flush hands
// the batch over. The screen shows one picture per frame, so no square
// needs to be shown sooner than one frame after the first of its batch,
// while a caller that fills more often than the screen's frames (the
// mouse step) hands over fewer, larger batches: less work on both sides of
// the connection to the display. The caller's own next fill is the clock:
// a batch waits only for a fill that comes within its frame, so no timer
// of its own wakes the UI thread a second time.
class HandOver {
public:
    explicit HandOver(Platform& platform) : platform_(platform) {}

    // Squares wait on `surface`: the first of a batch starts the frame's
    // clock.
    void Filled(view::Surface& surface);
    // The caller fills again in about nextFill, or never (none): the squares
    // waiting now are handed over at once unless they can wait for that
    // fill and still go within one frame of the first of them.
    void Present(view::Surface& surface, std::optional<std::chrono::milliseconds> nextFill);
    // Hands the waiting squares over now.
    void Send(view::Surface& surface);
    // Hands them over now as the settled picture (see Settle).
    void Flush(view::Surface& surface);

private:
    Platform& platform_;
    Clock::time_point since_;
};

}  // namespace form
