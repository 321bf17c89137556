#pragma once

#include <QLatin1String>
#include <QString>

#include <optional>

// The words of a task row's Status column besides the engine's own tags, and what the row's
// state means for the view.
namespace tessel::status {

// A downloader that has heard nothing from its worker yet.
inline constexpr QLatin1String start("Start");
inline constexpr QLatin1String queued("Queued");
inline constexpr QLatin1String stopped("Stopped");
inline constexpr QLatin1String failed("Failed");
inline constexpr QLatin1String succeed("Succeed");
// A downloader's status once a message spoke of an error.
inline constexpr QLatin1String error("error");
// The tags that replace a message's own when it speaks of an error.
inline constexpr QLatin1String error_tag("Error");
inline constexpr QLatin1String download_error_tag("Download-Error");

// Whether a status speaks of an error or a failure.
bool is_failure(const QString &status);

} // namespace tessel::status

namespace tessel {

// A row's state, as its status tells it.
enum class TaskStatus { active, queued, stopped, failed, succeeded };
TaskStatus task_status(const QString &status);

// What a "Percent" cell shows as a bar.
struct ProgressBar
{
    int permille = 0; // 0 to 1000
    QString text;     // the cell's own text, drawn on the bar
    bool error = false;

    friend bool operator==(const ProgressBar &, const ProgressBar &) = default;
};

// The bar for a percent text such as "45.3%" in a row whose status is `status`; nothing when
// the text is no percentage ("-", or empty).
std::optional<ProgressBar> progress_bar(const QString &percent, const QString &status);

} // namespace tessel
