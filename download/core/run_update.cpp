/*
 * Batches engine lines into updates for a row: `add` folds each line and what it tells into one
 * gathered update, and `flush` passes that to the callback. A playlist step flushes what came
 * before it and then itself, so lines never share an update across a step. Lines gathered last
 * stay unseen until `flush` is called.
 */
#include "run_update.h"

namespace tessel {
namespace {

// The engine's warnings when it has no JavaScript runtime for a site, or its runtime failed.
bool is_runtime_warning(const QString &line)
{
    return line.startsWith(u"WARNING:") &&
           (line.contains(u"No supported JavaScript runtime could be found") ||
            line.contains(u"challenge solving failed"));
}

std::optional<QString> failure_of(const QString &line)
{
    static const QLatin1String error_prefix("ERROR:");
    if (!line.startsWith(error_prefix))
        return std::nullopt;
    QString failure = line.mid(error_prefix.size(), RunUpdate::kept_failure_characters).trimmed();
    if (line.size() - error_prefix.size() > RunUpdate::kept_failure_characters)
        failure += QStringLiteral("...");
    return failure;
}

} // namespace

void RunUpdates::add(const QString &line, const LineRecord &record)
{
    std::optional<PlaylistLine> step = playlist_line(line);
    if (step)
        flush();
    RunUpdate &update = gathered_ ? *gathered_ : gathered_.emplace();
    update.record = update.lines.isEmpty() ? record : merged(update.record, record);
    // A percent of "-" clears the permille, while a line without a percent keeps the earlier one.
    if (record.percent)
        update.permille = permille_of(*record.percent);
    if (record.size)
        update.bytes = byte_count_of(*record.size);
    if (std::optional<QString> file = video_file_of(line))
        update.file = *std::move(file);
    if (std::optional<QString> failure = failure_of(line))
        update.failure = *std::move(failure);
    update.runtime_missing = update.runtime_missing || is_runtime_warning(line);
    update.step = std::move(step);
    update.lines << line;
    if (update.step)
        flush();
}

void RunUpdates::flush()
{
    if (!gathered_)
        return;
    // Emptied before the callback runs, so `waiting` is already 0 there.
    const RunUpdate update = *std::exchange(gathered_, std::nullopt);
    show_(update);
}

} // namespace tessel
