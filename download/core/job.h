#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace tessel {

class Run;

// One address's download while it runs or waits to: its run, and what carries over from one of
// its runs to the next, as a playlist goes on without a video or in a run of its own. Downloads
// keeps one per address, under its lock, and stops the run it names outside of it.
struct Job
{
    std::shared_ptr<Run> d;
    quint64 run = 0;    // the run that owns the job and alone ends it; 0 while queued
    bool ended = false; // that run's `start` has returned
    // Its run ends to go on without the video it came to; a stop by the user clears it.
    bool skipping = false;
    // The known problems of its playlist's earlier runs, told when its last run ends.
    QStringList carried_errors;
    // The runs it started again after a passing failure.
    int tries = 0;

    // Whether its run is to end to go on without its video: not when the user stopped it
    // meanwhile.
    bool skip_video();
    // Stopped by the user, a playlist does not go on.
    void stop() { skipping = false; }

    // What a run that ended leaves: whether it ended to go on without a video, and the known
    // problems of the playlist's runs so far, its own `errors` after those carried, each once.
    struct Ending
    {
        bool skipped = false;
        QStringList errors;
    };
    Ending take_ending(const QStringList &errors);
};

} // namespace tessel
