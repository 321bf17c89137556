/*
 * Shares out a limited number of places: `admit` and `next` each count one in `held_`, which stays
 * taken until the caller gives it back with `release`. Waiting downloads stand in a deque, oldest
 * in front.
 */
#include "queue.h"

#include "run.h"

#include <algorithm>

namespace tessel {

bool Queue::admit(const std::shared_ptr<Run> &d)
{
    if (held_ < limit_ && waiting_.empty()) {
        ++held_;
        return true;
    }
    waiting_.push_back(d);
    return false;
}

std::shared_ptr<Run> Queue::next()
{
    // Lowering the limit can leave `held_` above it, so this tests with >=: with 3 held and a
    // limit of 2, two must be released before the next starts.
    if (waiting_.empty() || held_ >= limit_)
        return nullptr;
    ++held_;
    std::shared_ptr<Run> d = std::move(waiting_.front());
    waiting_.pop_front();
    return d;
}

std::shared_ptr<Run> Queue::take_waiting(const QString &url)
{
    const auto waiting = std::find_if(waiting_.begin(), waiting_.end(),
                                      [&url](const auto &d) { return d->url == url; });
    if (waiting == waiting_.end())
        return nullptr;
    std::shared_ptr<Run> d = *waiting;
    waiting_.erase(waiting);
    return d;
}

} // namespace tessel
