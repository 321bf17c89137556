/*
 * Keeps the table's rows in a list, with two hashes that lead from a URL and from an id to a row
 * number, and tells one listener what happens to them. Insertions and removals are framed: the
 * listener hears before the list changes and again after it, when the hashes already fit the new
 * order. Other changes widen one range of rows, which a timer lets out at intervals. What a
 * playlist's run does to its record is left to the free functions of the namespace; the methods
 * here add the notices.
 */
#include "task_records.h"

#include <QSet>

namespace tessel {

TaskRecords::TaskRecords()
{
    // Single shot, so the timer falls idle unless tell_changed starts it again; an idle timer is
    // what lets the next change through at once.
    changed_timer_.setSingleShot(true);
    changed_timer_.setInterval(shown_interval);
    QObject::connect(&changed_timer_, &QTimer::timeout, [this] { tell_changed(); });
}

void TaskRecords::listen(Listener listener)
{
    listener_ = std::move(listener);
}

TaskRecord TaskRecords::record_of(const QString &url, const QString &folder)
{
    TaskRecord record;
    // Raised before it is used, so ids start at 1 and the record's default of 0 belongs to no row.
    record.id = ++last_id_;
    record.url = url;
    record.folder = folder;
    return record;
}

int TaskRecords::row_for(const QString &url, const QString &folder, bool running)
{
    // A row that exists is returned as it stands: `folder` and `running` count only for a new one.
    if (const int row = row_of(url); row >= 0)
        return row;
    TaskRecord record = record_of(url, folder);
    record.running = running;
    append({std::move(record)});
    return size() - 1;
}

bool TaskRecords::show(int row, const RunUpdate &update, const QList<int> &items)
{
    // The step goes first because it moves the playlist's position, which decides whether the
    // texts below land in the playlist's row or in a video's.
    const bool ends = update.step && follow_playlist(row, *update.step, items);
    // Read before the update is written, else a first percent could not be told from a later one.
    const bool had_percent = records_[row].permille.has_value();
    show_in_record(records_[row], update);
    // A row's first percent waits for no timer, though its engine spoke a moment before.
    changed(row, !had_percent && records_[row].permille);
    return ends;
}

bool TaskRecords::follow_playlist(int row, const PlaylistLine &line, const QList<int> &items)
{
    TaskRecord &record = records_[row];
    // Asked for the whole playlist, whose videos stand in their places from 1, the engine counts
    // how many there are now: rows for those that are new, in one insertion.
    if (const int first = int(record.videos.size()); line.kind == PlaylistLine::Kind::counted &&
                                                     record.position.depth == 1 &&
                                                     items.isEmpty() && line.number > first) {
        // Rows count from 0 and places from 1: with 3 videos and a count of 5, rows 3 to 4 are
        // announced and places 4 and 5 appended.
        if (listener_.inserting)
            listener_.inserting(row, first, line.number - 1);
        for (int place = first + 1; place <= line.number; ++place) {
            VideoRecord video;
            video.place = place;
            video.state = TaskState::queued;
            video.running = true;
            record.videos.append(std::move(video));
        }
        if (listener_.inserted)
            listener_.inserted();
        // The new videos went into the list directly, so the sums have to be counted afresh before
        // the step is followed.
        sum_up_playlist(record);
    }
    // The namespace is spelled out because the plain name would find this member function.
    const bool ends_run = tessel::follow_playlist(record, line, items);
    changed(row);
    return ends_run;
}

bool TaskRecords::end_playlist_run(int row, bool stopped)
{
    const bool goes_on = tessel::end_playlist_run(records_[row], stopped);
    changed(row);
    return goes_on;
}

bool TaskRecords::stop_video(int row, int place)
{
    const bool current = tessel::stop_video(records_[row], place);
    changed(row);
    return current;
}

void TaskRecords::want_videos(int row, WantedVideos which, int place)
{
    tessel::want_videos(records_[row], which, place);
    changed(row);
}

void TaskRecords::drop_videos(int row)
{
    TaskRecord &record = records_[row];
    if (!record.videos.isEmpty()) {
        if (listener_.removing)
            listener_.removing(row, 0, int(record.videos.size()) - 1);
        record.videos.clear();
        if (listener_.removed)
            listener_.removed();
    }
    changed(row);
}

bool TaskRecords::remove_video(int row, int place)
{
    TaskRecord &record = records_[row];
    const VideoRecord *video = record.video(place);
    // Between videos `current` is 0, which is no video's place, so nothing is refused then on that
    // account.
    if (!video || record.position.current == place)
        return false;
    // The index is not always the place less one: once place 2 is gone, place 3 stands at index 1.
    // The pointer is not to be used after the removal below.
    const int index = int(video - record.videos.constData());
    if (listener_.removing)
        listener_.removing(row, index, index);
    record.videos.remove(index);
    if (listener_.removed)
        listener_.removed();
    sum_up_playlist(record);
    changed(row);
    return true;
}

void TaskRecords::set_state(int row, TaskState state)
{
    TaskRecord &record = records_[row];
    record.set_state(state);
    if (state == TaskState::stopped || state == TaskState::failed) {
        // Only videos still marked as running take the state; those already done keep their
        // outcome. The row's own `running` is left to set_running.
        for (VideoRecord &video : record.videos) {
            if (video.running) {
                video.running = false;
                video.set_state(state);
            }
        }
    }
    changed(row);
}

void TaskRecords::set_running(int row, bool running)
{
    records_[row].running = running;
    // A playlist's row shows a count while it runs and an outcome afterwards, so the flag has to
    // be set before this.
    sum_up_playlist(records_[row]);
    changed(row);
}

void TaskRecords::show_waiting(int row, const QString &status)
{
    TaskRecord &record = records_[row];
    // The engine's state has no word of its own, so the Status column shows the tag set next.
    record.set_state(TaskState::engine);
    record.tag = status;
    record.eta = record.speed = QStringLiteral("-");
    changed(row);
}

void TaskRecords::begin_run(int row, const QString &folder)
{
    TaskRecord &record = records_[row];
    record.running = true;
    record.folder = folder;
    record.log = {};
    record.in_archive = false;
    // Clears the whole position, so the count of videos done must come after it. That count takes
    // every video not marked as running: of 5 videos with 2 wanted, 3 are done. The wanted videos
    // must therefore be marked before the run begins.
    record.position = {};
    record.position.videos_done =
        std::count_if(record.videos.cbegin(), record.videos.cend(),
                      [](const VideoRecord &video) { return !video.running; });
    // Until its engine speaks, a download says it starts, whatever its last run came to; a
    // playlist's row sums its videos up.
    if (record.videos.isEmpty()) {
        record.set_state(TaskState::engine);
        record.tag = status::start;
        record.eta = record.speed = QStringLiteral("-");
    }
    changed(row);
}

QList<HistoryRow> TaskRecords::history_rows() const
{
    const auto kept = [](const RowProgress &progress) {
        // A state with a word gets its Status text from the state itself, so its tag is left
        // empty; only the engine's states need theirs kept.
        const bool tagged = !status_word(progress.state);
        return HistoryProgress{progress.state, tagged ? progress.tag : QString(), progress.size,
                               progress.bytes};
    };
    QList<HistoryRow> rows;
    rows.reserve(records_.size());
    for (const TaskRecord &record : records_) {
        HistoryRow row{record.url, record.folder, kept(record)};
        for (const VideoRecord &video : record.videos)
            row.videos.append({video.place, video.file, kept(video)});
        rows.append(std::move(row));
    }
    return rows;
}

void TaskRecords::add_rows(const QStringList &urls, const QString &folder)
{
    QList<TaskRecord> added;
    // The new URLs enter `rows_` only in append, so this set catches repeats within the list: a,
    // b, a gives two rows.
    QSet<QString> adding;
    for (const QString &url : urls) {
        if (row_of(url) >= 0 || adding.contains(url))
            continue;
        adding.insert(url);
        TaskRecord record = record_of(url, folder);
        record.running = true;
        added.append(std::move(record));
    }
    append(std::move(added));
}

void TaskRecords::restore(const QList<HistoryRow> &rows)
{
    QList<TaskRecord> added;
    QSet<QString> adding;
    // `running`, the percent and the log keep their defaults, so a restored row or video does not
    // run.
    const auto put_kept = [](RowProgress &progress, const HistoryProgress &kept) {
        progress.state = kept.state;
        progress.tag = kept.tag;
        progress.size = kept.size;
        progress.bytes = kept.bytes;
    };
    for (const HistoryRow &kept : rows) {
        if (row_of(kept.url) >= 0 || adding.contains(kept.url))
            continue;
        adding.insert(kept.url);
        TaskRecord record = record_of(kept.url, kept.folder);
        put_kept(record, kept.progress);
        for (const HistoryVideo &kept_video : kept.videos) {
            VideoRecord video;
            video.place = kept_video.place;
            video.file = kept_video.file;
            put_kept(video, kept_video.progress);
            record.videos.append(std::move(video));
        }
        // The history holds no sums; they are built here from the restored videos.
        sum_up_playlist(record);
        added.append(std::move(record));
    }
    append(std::move(added));
}

void TaskRecords::append(QList<TaskRecord> added)
{
    // An empty list would announce a range whose last row lies before its first.
    if (added.isEmpty())
        return;
    const int first = size();
    if (listener_.inserting)
        listener_.inserting(-1, first, first + int(added.size()) - 1);
    // The hashes are filled while `added` still holds its records; the append below moves them
    // out.
    for (qsizetype i = 0; i < added.size(); ++i) {
        rows_.insert(added[i].url, first + int(i));
        ids_.insert(added[i].id, first + int(i));
    }
    records_.append(std::move(added));
    if (listener_.inserted)
        listener_.inserted();
}

bool TaskRecords::remove(const QString &url)
{
    const int row = row_of(url);
    if (row < 0 || records_[row].running)
        return false;
    remove_rows([&url](const TaskRecord &record) { return record.url == url; });
    return true;
}

void TaskRecords::remove_finished()
{
    remove_rows([](const TaskRecord &record) {
        return record.state == TaskState::succeeded && !record.running;
    });
}

void TaskRecords::remove_rows(const std::function<bool(const TaskRecord &)> &doomed)
{
    // From the bottom, so the rows above keep their numbers while it goes; each run of
    // neighbouring rows goes in one removal.
    for (int last = size() - 1; last >= 0; --last) {
        if (!doomed(records_[last]))
            continue;
        // With rows 1, 2 and 4 of 0 to 5 doomed, row 4 goes first, then 1 to 2 in one removal.
        int first = last;
        while (first > 0 && doomed(records_[first - 1]))
            --first;
        if (listener_.removing)
            listener_.removing(-1, first, last);
        // The keys are read from the records, so they leave the hashes before the records leave
        // the list.
        for (int row = first; row <= last; ++row) {
            rows_.remove(records_[row].url);
            ids_.remove(records_[row].id);
        }
        records_.remove(first, last - first + 1);
        // The rows below have moved up: a view that asks as it hears finds them where they are.
        for (int row = first; row < size(); ++row) {
            rows_.insert(records_[row].url, row);
            ids_.insert(records_[row].id, row);
        }
        if (listener_.removed)
            listener_.removed();
        // The loop's step then goes on just above the removed rows; what moved up into their place
        // was already looked at.
        last = first;
    }
    // Rows changed since the listener last heard may have moved: it hears of them all.
    if (changed_first_ >= 0) {
        // With no rows left both ends become -1, which means nothing to tell. Otherwise the timer,
        // still running while a change waits, brings the notice.
        changed_first_ = records_.isEmpty() ? -1 : 0;
        changed_last_ = size() - 1;
    }
}

void TaskRecords::changed(int row, bool at_once)
{
    // The -1 of an empty range would win any minimum, so it is replaced first; for the maximum it
    // does no harm. Rows 7 and then 3 give 3 to 7, and the rows between are reported too.
    changed_first_ = changed_first_ < 0 ? row : std::min(changed_first_, row);
    changed_last_ = std::max(changed_last_, row);
    // After a quiet interval the change shows at once; what follows within the interval waits
    // for its end.
    if (at_once || !changed_timer_.isActive())
        tell_changed();
}

void TaskRecords::tell_changed()
{
    // The timer ran out with no change waiting: it is not started again, and the next change shows
    // at once.
    if (changed_first_ < 0)
        return;
    if (listener_.changed)
        listener_.changed(changed_first_, changed_last_);
    changed_first_ = changed_last_ = -1;
    changed_timer_.start();
}

} // namespace tessel
