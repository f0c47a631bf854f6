#include "threadtimer.h"

#include <exception>

namespace form {

ThreadTimer::ThreadTimer(int intervalMs, Post post)
    : interval_(intervalMs), post_(std::move(post))
{
}

ThreadTimer::~ThreadTimer()
{
    SetEnabled(false);
}

void ThreadTimer::SetEnabled(bool enabled)
{
    if (enabled == Enabled())
        return;
    uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        generation = ++generation_;
        pending_ = false;
        overdue_ = false;
    }
    if (enabled) {
        worker_ = std::thread(&ThreadTimer::Run, this, generation, std::chrono::milliseconds(interval_));
    } else {
        wake_.notify_all();
        worker_.join();
    }
}

// The worker waits one interval, hands the tick over and lets the UI
// thread run the handler. The next tick is due one interval after the
// hand-over, so the time the tick spent waiting for the UI thread and in
// the handler is taken off the next wait. The worker sleeps straight to
// that moment; only if the handler is still running then does it wait for
// the handler's return, and hands the next tick over at once (no wait
// left). The hand-over is reckoned from the moment the wait was due rather
// than from the worker's late wake-up, so the system's timer latency does
// not add up from tick to tick. A change of generation (disable, from the
// UI thread) ends the worker at whichever wait it is in, so joining it
// never depends on the UI thread.
void ThreadTimer::Run(uint64_t generation, std::chrono::milliseconds interval)
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(mutex_);
    const auto stopped = [&] { return generation_ != generation; };
    auto due = Clock::now() + interval;
    for (;;) {
        if (wake_.wait_until(lock, due, stopped))
            return;
        if (pending_) {
            overdue_ = true;
            wake_.wait(lock, [&] { return stopped() || !pending_; });
            overdue_ = false;
            if (stopped())
                return;
            due = Clock::now();
        }
        pending_ = true;
        // Posted without the lock: the UI thread takes it as soon as the
        // tick arrives, and would otherwise wake only to wait for it.
        lock.unlock();
        post_(lifetime_.Bind([this] { DeliverTick(); }));
        lock.lock();
        due += interval;
    }
}

void ThreadTimer::DeliverTick()
{
    uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        if (!pending_)
            return;   // from a worker that has been stopped since
        generation = generation_;
    }
    try {
        if (OnTimer)
            OnTimer();
    } catch (const std::exception& error) {
        if (OnError)
            OnError(error.what());
    } catch (...) {
        if (OnError)
            OnError("Unknown error");
    }
    bool overdue;
    {
        std::lock_guard lock(mutex_);
        if (generation_ != generation)
            return;   // the handler disabled (or restarted) this timer
        pending_ = false;
        overdue = overdue_;
    }
    if (overdue)
        wake_.notify_all();
}

}  // namespace form
