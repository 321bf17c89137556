#pragma once

#include <QList>
#include <QString>

#include <deque>
#include <memory>

namespace tessel {

class Run;

// Which downloads run and which wait: at most `limit` hold a place at once, and the others wait
// in the order they came. A playlist that goes on in a run of its own keeps its place. Used on
// the GUI thread only.
class Queue final
{
public:
    // Raising it lets waiting downloads start (see `next`); lowering it ends none that runs.
    void set_limit(int limit) { limit_ = limit; }

    // Whether `d` may run now, a place being free and none waiting before it: it then holds
    // the place. Else it waits at the end.
    bool admit(const std::shared_ptr<Run> &d);
    // The download that waited longest, once a place is free: it holds that place now.
    // Nothing when none waits or no place is free.
    std::shared_ptr<Run> next();
    // A run goes on in a run of its own, in the place of one that is ending.
    void hold() { ++held_; }
    // A run that held a place has ended, or could not start.
    void release() { --held_; }

    // Takes the download of `url` out of those waiting: it, or nothing when none of `url` waits.
    std::shared_ptr<Run> take_waiting(const QString &url);
    // None waits any more.
    void clear() { waiting_.clear(); }

private:
    int limit_ = 1;
    int held_ = 0;
    std::deque<std::shared_ptr<Run>> waiting_;
};

} // namespace tessel
