/*
 * Implements the in-memory front end. Fed events and timer ticks go into a mutex-guarded queue
 * that is drained when the form services events or a test runs RunUntil. Now is the steady clock
 * plus an offset that Advance and Pause raise. Whole shows replace the screen bitmap; square
 * hand-overs paint onto it and are recorded.
 */
#include "memory_platform.h"

void MemoryPlatform::SetKey(form::Key key, bool held)
{
    if (held)
        keys_.insert(key);
    else
        keys_.erase(key);
}

void MemoryPlatform::Feed(std::function<void()> event)
{
    Post(std::move(event));
}

void MemoryPlatform::Post(std::function<void()> task)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    // Notifying after the lock is released wakes a RunUntil waiting on posted_.
    posted_.notify_one();
}

form::Clock::time_point MemoryPlatform::Now() const
{
    return form::Clock::now() + advanced_;
}

void MemoryPlatform::Pause(std::chrono::milliseconds duration)
{
    // Pause never sleeps: after Pause(40ms), Now reads 40 ms later than real time.
    pauses_.push_back(duration);
    advanced_ += duration;
}

void MemoryPlatform::RunQueued()
{
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty())
                return;
            // Each task is taken under the lock but run outside it, so a task can Post without
            // deadlock, and the loop runs what it queues.
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
}

void MemoryPlatform::ServiceEvents()
{
    ++services_;
    if (OnService)
        OnService();
    RunQueued();
}

bool MemoryPlatform::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = form::Clock::now() + timeout;
    while (!done()) {
        if (form::Clock::now() >= deadline)
            return false;
        {
            std::unique_lock lock(mutex_);
            // The 1 ms wait lets done and the deadline be rechecked even when nothing is posted.
            posted_.wait_for(lock, std::chrono::milliseconds(1), [&] { return !queue_.empty(); });
        }
        RunQueued();
    }
    return true;
}

void MemoryPlatform::ShowLabel(const std::string& caption, int pixelHeight, int top)
{
    label_ = {caption, pixelHeight, top};
}

void MemoryPlatform::ShowSurface(const view::Surface& surface)
{
    ++shows_;
    background_ = !surface.HasBitmap();
    screen_ = background_ ? view::Bitmap() : surface.GetBitmap();
    if (OnShow)
        OnShow();
}

void MemoryPlatform::ShowSquares(const view::Surface& surface, const std::vector<view::SquareFill>& fills,
                                 form::Settle settle)
{
    batches_.push_back(fills);
    if (settle == form::Settle::Settled)
        ++settled_;
    // While the background shows, the screen is empty and its size differs, so squares are
    // recorded but not painted.
    if (screen_.GetSize() != surface.GetBitmap().GetSize())
        return;
    for (const view::SquareFill& fill : fills)
        screen_.FillRect(fill.rect, fill.rgb);
}
