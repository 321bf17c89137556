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
        if (status == *status_word(state))
            return state;
    }
    const QString lower = status.toLower();
    return lower.contains(u"error") || lower.contains(u"fail") ? TaskState::engine_error
                                                               : TaskState::engine;
}

} // namespace tessel
