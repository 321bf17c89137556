#pragma once

#include <QLatin1String>
#include <QMetaType>
#include <QString>

#include <optional>

// The words of a task row's Status column besides the engine's own tags.
namespace tessel::status {

// A row whose run has heard nothing from its worker yet.
inline constexpr QLatin1String start("Start");
inline constexpr QLatin1String queued("Queued");
inline constexpr QLatin1String stopped("Stopped");
inline constexpr QLatin1String failed("Failed");
inline constexpr QLatin1String succeed("Succeed");
// A live stream's run, from its first word that the stream is live to its end, and a run whose
// engine waits for a stream that has not begun.
inline constexpr QLatin1String live("Live");
inline constexpr QLatin1String waiting_for_stream("Waiting for the stream");
// The tags that replace a message's own when it speaks of an error.
inline constexpr QLatin1String error_tag("Error");
inline constexpr QLatin1String download_error_tag("Download-Error");

} // namespace tessel::status

namespace tessel {

// Where a download stands.
enum class TaskState {
    queued,       // waits for a free place among the simultaneous downloads
    engine,       // its engine's last message had a tag of its own (or none), shown as it came
    engine_error, // its engine's last message spoke of an error
    stopped,
    failed,
    succeeded,
};

// Whether the row shows a failure: its bar is drawn red.
constexpr bool is_failure(TaskState state)
{
    return state == TaskState::failed || state == TaskState::engine_error;
}

// The Status column's word for a state that has one; the engine's states show its tag.
std::optional<QLatin1String> status_word(TaskState state);

// The state's name in the history file: "succeeded", "engine_error" and so on.
QLatin1String state_name(TaskState state);
// The state of that name; nothing for a name it never gives.
std::optional<TaskState> state_named(const QString &name);

// The state a Status text stands for, as history files of before the states' names kept it: a
// word above, a text that speaks of an error or a failure, or any other tag of the engine.
TaskState state_of_status(const QString &status);

} // namespace tessel

Q_DECLARE_METATYPE(tessel::TaskState)
