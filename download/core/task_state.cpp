/*
 * Translates a download's state to its Status word and to its name in the history, and back again.
 * The reverse lookups try the states one by one against the forward functions, so each text is
 * written in one place.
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

QLatin1String state_name(TaskState state)
{
    switch (state) {
    case TaskState::queued:
        return QLatin1String("queued");
    case TaskState::engine:
        return QLatin1String("engine");
    case TaskState::engine_error:
        return QLatin1String("engine_error");
    case TaskState::stopped:
        return QLatin1String("stopped");
    case TaskState::failed:
        return QLatin1String("failed");
    case TaskState::succeeded:
        // Leaves the switch for the return below, so the function ends in a value on every path.
        break;
    }
    return QLatin1String("succeeded");
}

std::optional<TaskState> state_named(const QString &name)
{
    // A state missing from this list would be written by name but not read back.
    for (const TaskState state : {TaskState::queued, TaskState::engine, TaskState::engine_error,
                                  TaskState::stopped, TaskState::failed, TaskState::succeeded}) {
        if (name == state_name(state))
            return state;
    }
    return std::nullopt;
}

TaskState state_of_status(const QString &status)
{
    for (const TaskState state :
         {TaskState::queued, TaskState::stopped, TaskState::failed, TaskState::succeeded}) {
        // Dereferenced unchecked: only states that have a word may stand in this list.
        if (status == *status_word(state))
            return state;
    }
    // Reached only when no word matched exactly: "Failed" is already taken as failed, while
    // "Download-Error" becomes engine_error.
    const QString lower = status.toLower();
    return lower.contains(u"error") || lower.contains(u"fail") ? TaskState::engine_error
                                                               : TaskState::engine;
}

} // namespace tessel
