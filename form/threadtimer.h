#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "lifetime.h"

namespace form {

// A timer whose waiting happens on a worker thread of its own. Each tick is
// handed to the UI thread, where OnTimer runs, and the worker waits for the
// handler to return before it starts the next wait. So handlers run on the
// UI thread, a tick never arrives while the previous handler still runs,
// and a timer disabled from inside its own handler delivers no more ticks.
//
// Only the hand-over itself is the front end's: `post` runs a task on the
// UI thread once that thread is back in its event loop, and is called from
// the worker.
class ThreadTimer {
public:
    using Post = std::function<void(std::function<void()>)>;

    ThreadTimer(int intervalMs, Post post);
    ~ThreadTimer();
    ThreadTimer(const ThreadTimer&) = delete;
    ThreadTimer& operator=(const ThreadTimer&) = delete;

    int Interval() const { return interval_; }
    void SetInterval(int ms) { interval_ = ms; }
    bool Enabled() const { return worker_.joinable(); }
    void SetEnabled(bool enabled);

    std::function<void()> OnTimer;
    // Shows the text of an error that escaped OnTimer; the timer goes on.
    std::function<void(const std::string&)> OnError;

private:
    void DeliverTick();
    void Run(uint64_t generation, std::chrono::milliseconds interval);

    int interval_;
    const Post post_;
    std::thread worker_;
    Lifetime lifetime_;   // a tick posted before the timer went does nothing

    // Shared with the worker. A worker runs while generation_ equals the
    // generation it was started with; a tick is pending from the hand-over
    // until its handler has returned; overdue_ says the worker waits for
    // that return because the next tick is already due.
    std::mutex mutex_;
    std::condition_variable wake_;
    uint64_t generation_ = 0;
    bool pending_ = false;
    bool overdue_ = false;
};

}  // namespace form
