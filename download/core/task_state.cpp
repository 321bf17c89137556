/*
 * Translates between a row's state and its Status text, in both directions, and turns a percentage
 * text into a number for the bar.
 */
#include "task_state.h"

namespace tessel {

std::optional<QLatin1String> status_word(TaskState state)
{
    switch (state) {
    case TaskState::queued:
        return status::queued;
    case TaskState::stopped:
        return status::stopped;
    case TaskState::failed:
        return status::failed;
    case TaskState::succeeded:
        return status::succeed;
    case TaskState::engine:
    case TaskState::engine_error:
        break;
    }
    return std::nullopt;
}

TaskState state_of_status(const QString &status)
{
    for (const TaskState state :
         {TaskState::queued, TaskState::stopped, TaskState::failed, TaskState::succeeded}) {
        // Whole words are tried first: "Failed" would otherwise match "fail" below and become
        // engine_error.
        if (status == *status_word(state))
            return state;
    }
    const QString lower = status.toLower();
    return lower.contains(u"error") || lower.contains(u"fail") ? TaskState::engine_error
                                                               : TaskState::engine;
}

std::optional<int> permille_of(const QString &percent)
{
    const QString number = percent.trimmed();
    if (!number.endsWith(u'%'))
        return std::nullopt;
    bool ok = false;
    const double value = number.chopped(1).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // Adding 0.5 rounds to the nearest: "45.37%" gives 454.2 and so 454, while "150%" is held at
    // 1000.
    return int(qBound(0.0, value, 100.0) * 10 + 0.5);
}

} // namespace tessel
