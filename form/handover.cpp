#include "handover.h"

namespace form {

void HandOver::Filled(view::Surface& surface)
{
    if (surface.Pending().size() != 1)
        return;
    since_ = platform_.Now();
    platform_.StartFrameTimer(platform_.FramePeriod(), [this, &surface] { Send(surface); });
}

void HandOver::Present(view::Surface& surface, std::chrono::milliseconds nextFill)
{
    if (surface.Pending().empty())
        return;
    if (platform_.Now() - since_ + nextFill > platform_.FramePeriod())
        Send(surface);
}

void HandOver::Send(view::Surface& surface)
{
    platform_.StopFrameTimer();
    if (surface.Pending().empty())
        return;
    platform_.ShowSquares(surface, surface.Pending(), Settle::Drawn);
    surface.DropPending();
}

void HandOver::Flush(view::Surface& surface)
{
    platform_.StopFrameTimer();
    platform_.ShowSquares(surface, surface.Pending(), Settle::Settled);
    surface.DropPending();
}

}  // namespace form
