/*
 * Derives a row's state and its progress bar from the texts the row displays.
 */
#include "task_status.h"

namespace tessel {

// Case is ignored and a part is enough, so "Download-Error" counts as a failure.
bool status::is_failure(const QString &status)
{
    const QString lower = status.toLower();
    return lower.contains(u"error") || lower.contains(u"fail");
}

TaskStatus task_status(const QString &status)
{
    if (status::is_failure(status))
        return TaskStatus::failed;
    if (status == status::succeed)
        return TaskStatus::succeeded;
    if (status == status::queued)
        return TaskStatus::queued;
    if (status == status::stopped)
        return TaskStatus::stopped;
    // Any other text, such as "Start" or an engine tag, means the row is active.
    return TaskStatus::active;
}

std::optional<ProgressBar> progress_bar(const QString &percent, const QString &status)
{
    const QString number = percent.trimmed();
    if (!number.endsWith(u'%'))
        return std::nullopt;
    bool ok = false;
    const double value = number.chopped(1).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // Adding a half rounds, since the cast cuts: "45.3%" gives 453.5 and so 453, while "120%" is
    // held to 100 and gives 1000.
    return ProgressBar{int(qBound(0.0, value, 100.0) * 10 + 0.5), percent,
                       status::is_failure(status)};
}

} // namespace tessel
