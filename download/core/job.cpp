/*
 * Carries a playlist's skip flag and errors between runs, handing them over once.
 */
#include "job.h"

#include "run.h"

namespace tessel {

bool Job::skip_video()
{
    // A run already stopped in order to skip still counts as skipping.
    if (d->stopped() && !skipping)
        return false;
    skipping = true;
    return true;
}

Job::Ending Job::take_ending(const QStringList &errors)
{
    Ending ending{std::exchange(skipping, false), std::exchange(carried_errors, {})};
    for (const QString &error : errors) {
        if (!ending.errors.contains(error))
            ending.errors << error;
    }
    return ending;
}

} // namespace tessel
