#pragma once

#include <memory>
#include <utility>

namespace form {

// Tasks posted to the UI thread may run after the object that posted them
// is gone. A member Lifetime hands out tasks that run only while it (and
// so its owner) still exists. Bind may be called from any thread; the
// owner's destruction and the tasks' runs both happen on the UI thread, so
// a task never sees its owner half destroyed.
class Lifetime {
public:
    template <class Task>
    auto Bind(Task task) const
    {
        return [alive = std::weak_ptr<const bool>(token_), task = std::move(task)]() mutable {
            if (alive.lock())
                task();
        };
    }

private:
    std::shared_ptr<const bool> token_ = std::make_shared<const bool>(true);
};

}  // namespace form
