#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace tessel {

class Run;

// One address's download while it runs or waits to: its run, and what carries over from one of
// its runs to the next, as a playlist goes on without a video or in a run of its own. Downloads
// keeps one per address, under its lock.
struct Job
{
    std::shared_ptr<Run> d;
    quint64 run = 0;    // the run that owns the job and alone ends it; 0 while queued
    bool ended = false; // that run's `start` has returned
    // Its run ends to go on without the video it came to; a stop by the user clears it.
    bool skipping = false;
    // The known problems of its playlist's earlier runs, told when its last run ends.
    QStringList carried_errors;
};

} // namespace tessel
