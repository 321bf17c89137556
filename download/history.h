#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace tessel {

// One row of the task table as the history file keeps it across restarts.
struct HistoryRow
{
    QString url;
    QString folder; // where its last run saved into
    QString status; // the Status cell's text
    QString size;   // the Size cell's text

    friend bool operator==(const HistoryRow &, const HistoryRow &) = default;
};

// <home>/tessel/history.json, beside the settings, never inside them.
QString history_file();

// {"rows": [{"url": ..., "folder": ..., "status": ..., "size": ...}, ...]}
QByteArray history_json(const QList<HistoryRow> &rows);

// The rows of a history file's bytes; nothing when they are not such a file. A row that was
// still running or waiting when they were written reads "Stopped".
std::optional<QList<HistoryRow>> parse_history(const QByteArray &bytes);

struct HistoryLoad
{
    QList<HistoryRow> rows;
    // Empty, or one line saying what was wrong with the file and where it was set aside.
    QString problem;
};

// Reads the history file at `path`: none gives no rows; a damaged one is renamed to
// "<path>.damaged" (replacing an older one) and gives no rows and its problem.
HistoryLoad load_history(const QString &path);

// Replaces the file at `path` atomically; the reason on failure.
[[nodiscard]] std::optional<QString> save_history(const QString &path,
                                                  const QList<HistoryRow> &rows);

} // namespace tessel
