/*
 * Collects the squares filled on a surface into batches for the platform: Filled starts a batch's
 * clock, Present waits only if the caller's next fill lands within one frame, and Send and Flush
 * hand the batch over at once.
 */
#include "handover.h"

namespace form {

void HandOver::Filled(view::Surface& surface)
{
    if (surface.Pending().size() == 1)
        since_ = platform_.Now();
}

void HandOver::Present(view::Surface& surface, std::optional<std::chrono::milliseconds> nextFill)
{
    if (surface.Pending().empty())
        return;
    // With a frame of 16.7 ms, a batch begun 8 ms ago and a next fill in 10 ms, 18 ms exceeds the
    // frame, so the batch is sent now.
    if (!nextFill || platform_.Now() - since_ + *nextFill > platform_.FramePeriod())
        Send(surface);
}

void HandOver::Send(view::Surface& surface)
{
    if (surface.Pending().empty())
        return;
    platform_.ShowSquares(surface, surface.Pending(), Settle::Drawn);
    surface.DropPending();
}

void HandOver::Flush(view::Surface& surface)
{
    platform_.ShowSquares(surface, surface.Pending(), Settle::Settled);
    surface.DropPending();
}

}  // namespace form
