/*
 * Turns the rows of the task table into compact JSON and back, and saves them on a thread of their
 * own. Writing starts at `HistoryWriter::save`, which leaves the rows in `waiting_`; the thread
 * takes them and passes them to `save_history`, which trims them to the size limit and replaces
 * the file. Reading goes from `load_history` through `parse_history`, which also takes the older
 * form of a row and turns unfinished states into stopped. The caller's threads and the writer
 * share `waiting_`, `writing_` and `closing_` under `mutex_`, with `changed_` telling each side of
 * a change.
 */
#include "history.h"

#include "console.h"
#include "paths.h"
#include "quoted.h"
#include "saved_file.h"
#include "settings.h"
#include "task_state.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tessel {
namespace {

// Whether a run in this state had ended when the file was written.
bool has_ended(TaskState state)
{
    // With no default, a compiler that warns of unhandled enumerators points here when a state is
    // added.
    switch (state) {
    case TaskState::stopped:
    case TaskState::failed:
    case TaskState::engine_error:
    case TaskState::succeeded:
        return true;
    case TaskState::engine:
    case TaskState::queued:
        return false;
    }
    return false;
}

bool shows_tag(TaskState state)
{
    return state == TaskState::engine || state == TaskState::engine_error;
}

void put_progress(QJsonObject &kept, const HistoryProgress &progress)
{
    kept.insert(u"state"_s, state_name(progress.state));
    if (shows_tag(progress.state))
        kept.insert(u"tag"_s, progress.tag);
    kept.insert(u"size"_s, progress.size);
    if (progress.bytes) {
        kept.insert(u"bytes"_s, progress.bytes->bytes);
        // Written only when true: `progress_of` reads a missing key as false.
        if (progress.bytes->estimated)
            kept.insert(u"estimated"_s, true);
    }
}

// Where a kept row or video stood, or "Stopped": the program ended while it ran or waited,
// and its partial file waits to resume.
HistoryProgress progress_of(const QJsonObject &kept)
{
    HistoryProgress progress;
    progress.size = kept.value(u"size"_s).toString(u"-"_s);
    const QJsonValue state = kept.value(u"state"_s);
    if (state.isString()) {
        // A state name this program does not know reads as stopped, so it costs the row its state
        // but not its address.
        progress.state = state_named(state.toString()).value_or(TaskState::stopped);
        progress.tag = kept.value(u"tag"_s).toString();
        const QJsonValue bytes = kept.value(u"bytes"_s);
        if (bytes.isDouble())
            progress.bytes =
                ByteCount{qint64(bytes.toDouble()), kept.value(u"estimated"_s).toBool()};
    } else {
        // The older form: one text gives both state and tag, and the bytes come from the size's
        // text, so "8.00MiB" gives 8388608 and "-" gives none.
        const QString status = kept.value(u"status"_s).toString();
        progress.state = state_of_status(status);
        progress.tag = status;
        progress.bytes = byte_count_of(progress.size);
    }
    // This goes before the tag is looked at: a row kept in the engine's state becomes stopped
    // here, and so loses its tag below.
    if (!has_ended(progress.state))
        progress.state = TaskState::stopped;
    if (!shows_tag(progress.state))
        progress.tag.clear();
    return progress;
}

} // namespace

QString history_file()
{
    return join_path(settings::app_dir(), QStringLiteral("history.json"));
}

QByteArray history_json(const QList<HistoryRow> &rows)
{
    QJsonArray array;
    for (const HistoryRow &row : rows) {
        QJsonObject kept{{u"url"_s, row.url}, {u"folder"_s, row.folder}};
        put_progress(kept, row.progress);
        if (!row.videos.isEmpty()) {
            QJsonArray videos;
            for (const HistoryVideo &video : row.videos) {
                QJsonObject kept_video{{u"place"_s, video.place}, {u"file"_s, video.file}};
                put_progress(kept_video, video.progress);
                videos.append(kept_video);
            }
            kept.insert(u"videos"_s, videos);
        }
        array.append(kept);
    }
    // Compact: a row's blanks would weigh more than its state and sizes.
    return QJsonDocument(QJsonObject{{u"rows"_s, array}}).toJson(QJsonDocument::Compact);
}

std::optional<QList<HistoryRow>> parse_history(const QByteArray &bytes)
{
    // Bytes that are no JSON give a null document, whose object is empty; the check below refuses
    // them like any other wrong shape.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonValue rows = document.object().value(QStringLiteral("rows"));
    if (!document.isObject() || !rows.isArray())
        return std::nullopt;
    QList<HistoryRow> parsed;
    for (const QJsonValue &value : rows.toArray()) {
        const QJsonObject row = value.toObject();
        const QString url = row.value(QStringLiteral("url")).toString();
        // One row without an address refuses the whole file, while a bad video below is only left
        // out.
        if (!value.isObject() || url.isEmpty())
            return std::nullopt;
        QList<HistoryVideo> videos;
        for (const QJsonValue &kept : row.value(QStringLiteral("videos")).toArray()) {
            const QJsonObject video = kept.toObject();
            // A place that is missing or no whole number reads as 0, and is dropped with the
            // negative ones.
            const int place = video.value(QStringLiteral("place")).toInt();
            if (place > 0)
                videos.append(
                    {place, video.value(QStringLiteral("file")).toString(), progress_of(video)});
        }
        // A playlist's places, in order and each once: the records look them up by halves.
        std::stable_sort(
            videos.begin(), videos.end(),
            [](const HistoryVideo &a, const HistoryVideo &b) { return a.place < b.place; });
        // The sort is stable, so of two videos with one place the one listed first stays: places
        // 3, 1, 3 become 1, 3 with the first 3.
        videos.erase(std::unique(videos.begin(), videos.end(),
                                 [](const HistoryVideo &a, const HistoryVideo &b) {
                                     return a.place == b.place;
                                 }),
                     videos.end());
        parsed.append(
            {url, row.value(QStringLiteral("folder")).toString(), progress_of(row), videos});
    }
    return parsed;
}

Outcome<QList<HistoryRow>> load_history(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QList<HistoryRow>();
    QString reason;
    std::optional<QList<HistoryRow>> rows;
    QFile file(path);
    // The size is checked before the file is opened, so an oversized file is never read into
    // memory.
    if (!info.isFile() || info.size() > max_history_size)
        reason = QStringLiteral("not a history file");
    else if (!file.open(QIODevice::ReadOnly))
        reason = file.errorString();
    else if (rows = parse_history(file.readAll()); !rows)
        reason = QStringLiteral("not a history file");
    if (rows)
        return *std::move(rows);
    // Closed before the rename, as Windows can refuse to rename an open file.
    file.close();
    const QString aside = path + QStringLiteral(".damaged");
    // `QFile::rename` does not replace an existing file, so an older damaged one has to go first.
    QFile::remove(aside);
    const QString kept = QFile::rename(path, aside)
                             ? QStringLiteral("set aside as ") + shown_path(aside)
                             : QStringLiteral("it could not be set aside");
    // The three texts are filled in by one call, so a "%2" within a path is not taken for a place
    // to fill.
    return Failure{QStringLiteral("The download history %1 could not be read (%2); %3.")
                       .arg(shown_path(path), reason, kept)};
}

QList<HistoryRow> rows_within(const QList<HistoryRow> &rows, qint64 most_bytes)
{
    QList<HistoryRow> kept = rows;
    qint64 size = history_json(kept).size();
    // The weight of {"rows":[]}, 11 bytes. With no rows left the loop ends, even if `most_bytes`
    // is less than that.
    const qint64 wrapping = history_json({}).size();
    while (size > most_bytes && !kept.isEmpty()) {
        // A row weighs in the file what it weighs alone, within the same wrapping.
        qint64 excess = size - most_bytes;
        // Rows are marked first and removed in one go. With 1000 bytes and 900 allowed, the excess
        // is 100; a row of 71 bytes alone weighs 71 - 11 = 60 and leaves 40 to find. The commas
        // between rows are not counted, so a pass frees at least what it reckons.
        QList<bool> dropped(kept.size(), false);
        // The first pass takes ended rows only, the second whatever is still left; both go from
        // the front of the list, so its order decides which rows count as oldest.
        for (const bool ended_only : {true, false}) {
            for (qsizetype row = 0; row < kept.size() && excess > 0; ++row) {
                if (dropped[row] || (ended_only && !has_ended(kept[row].progress.state)))
                    continue;
                dropped[row] = true;
                excess -= history_json({kept[row]}).size() - wrapping;
            }
        }
        QList<HistoryRow> left;
        for (qsizetype row = 0; row < kept.size(); ++row) {
            if (!dropped[row])
                left.append(std::move(kept[row]));
        }
        kept = std::move(left);
        size = history_json(kept).size();
    }
    return kept;
}

Outcome<void> save_history(const QString &path, const QList<HistoryRow> &rows)
{
    // Addresses can carry private tokens: the file is its owner's only.
    const QByteArray whole = history_json(rows);
    // The rows are trimmed only when the whole is too large, so the usual save builds the JSON
    // once.
    return save_file(path, whole.size() <= max_history_size
                               ? whole
                               : history_json(rows_within(rows, max_history_size)));
}

// The thread starts here and uses the other members at once, so `thread_` has to stay the last one
// declared: members are built in that order.
HistoryWriter::HistoryWriter(QString path)
    : path_(std::move(path)), thread_([this] { write_waiting_rows(); })
{
}

HistoryWriter::~HistoryWriter()
{
    {
        // `closing_` is set under the lock, so the thread cannot miss it between testing its
        // condition and going to sleep.
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void HistoryWriter::save(QList<HistoryRow> rows)
{
    {
        const std::lock_guard lock(mutex_);
        // Replaces rows not yet taken: three saves during one write lead to a single further
        // write, of the third.
        waiting_ = std::move(rows);
    }
    // Wakes all, since the thread and the callers of `wait` sleep on the same variable; waking
    // just one could miss the thread.
    changed_.notify_all();
}

void HistoryWriter::wait()
{
    std::unique_lock lock(mutex_);
    // Both are needed: `waiting_` is already empty while the thread still writes what it took. A
    // write that failed counts as done too.
    changed_.wait(lock, [this] { return !waiting_ && !writing_; });
}

void HistoryWriter::write_waiting_rows()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return waiting_ || closing_; });
        // Awake with nothing waiting means closing. Waiting rows are looked at first, so the last
        // ones handed over are written before the thread ends.
        if (!waiting_)
            return;
        const QList<HistoryRow> rows = *std::exchange(waiting_, std::nullopt);
        writing_ = true;
        // The file is written without the lock, so `save` never waits for the disk; `writing_`
        // stands for the work meanwhile.
        lock.unlock();
        if (const Outcome<void> saved = save_history(path_, rows); !saved)
            print_line(QStringLiteral("cannot save the download history %1: %2")
                           .arg(quoted(path_), saved.reason()),
                       Stream::err);
        lock.lock();
        writing_ = false;
        changed_.notify_all();
    }
}

} // namespace tessel
