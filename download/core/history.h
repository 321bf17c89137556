#pragma once

#include "outcome.h"
#include "progress_parser.h"
#include "task_state.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace tessel {

// Where a row or a video stood, as the history file keeps it.
struct HistoryProgress
{
    TaskState state = TaskState::stopped;
    QString tag = {};                    // the engine's tag it showed, in the engine's states only
    QString size = QStringLiteral("-");  // the Size cell's text
    std::optional<ByteCount> bytes = {}; // the size, when it is one

    friend bool operator==(const HistoryProgress &, const HistoryProgress &) = default;
};

// A video of a playlist as the history file keeps it.
struct HistoryVideo
{
    int place = 0; // in the playlist, from 1
    QString file;  // as the engine named it; empty when it never did
    HistoryProgress progress = {};

    friend bool operator==(const HistoryVideo &, const HistoryVideo &) = default;
};

// One row of the task table as the history file keeps it across restarts.
struct HistoryRow
{
    QString url;
    QString folder; // where its last run saved into
    HistoryProgress progress = {};
    QList<HistoryVideo> videos = {}; // a playlist's, in its order; none for a single video

    friend bool operator==(const HistoryRow &, const HistoryRow &) = default;
};

// <home>/tessel/history.json, beside the settings, never inside them.
QString history_file();

// {"rows": [{"url": ..., "folder": ..., "state": "succeeded", "size": "8.00MiB",
// "bytes": 8388608}, ...]}, with "tag" in the engine's states and "estimated": true for an
// estimated size; a playlist's row also has "videos": [{"place": ..., "file": ..., and the
// same of its own}, ...].
QByteArray history_json(const QList<HistoryRow> &rows);

// The rows of a history file's bytes; nothing when they are not such a file. A row or video
// that was still running or waiting when they were written reads "Stopped"; a video with no
// place of its own is left out. Files written before the states had names keep the Status
// cell's text in "status", and sizes only as text: they read as well.
std::optional<QList<HistoryRow>> parse_history(const QByteArray &bytes);

// Reads the history file at `path`: none gives no rows; a damaged one is renamed to
// "<path>.damaged" (replacing an older one) and fails with one line saying what was wrong
// with it and where it was set aside.
Outcome<QList<HistoryRow>> load_history(const QString &path);

// The most a history file weighs: a larger one is no history this program wrote.
inline constexpr qint64 max_history_size = 64LL << 20;

// What the history file keeps of `rows` within `most_bytes`: the oldest ended rows go first,
// then the oldest of the others, until the rest fits.
QList<HistoryRow> rows_within(const QList<HistoryRow> &rows, qint64 most_bytes);

// Replaces the file at `path` atomically with what it keeps of `rows` within
// max_history_size.
Outcome<void> save_history(const QString &path, const QList<HistoryRow> &rows);

// Saves the history on a thread of its own, so a long one never holds up the window: each
// `save` hands over the rows as they are now, and only the latest waiting rows are written.
class HistoryWriter final
{
    Q_DISABLE_COPY_MOVE(HistoryWriter)

public:
    explicit HistoryWriter(QString path);
    // Writes what waits first.
    ~HistoryWriter();

    void save(QList<HistoryRow> rows);
    // Returns once everything handed over is written.
    void wait();

private:
    void write_waiting_rows();

    const QString path_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<QList<HistoryRow>> waiting_;
    bool writing_ = false;
    bool closing_ = false;
    std::thread thread_;
};

} // namespace tessel
