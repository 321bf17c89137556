#pragma once

#include "history.h"
#include "task_record.h"

#include <QHash>
#include <QList>
#include <QTimer>

#include <functional>

namespace tessel {

// The rows of the task table, one per URL, in the order they came, with the rows of a
// playlist's videos under its address's. A view follows them through its listener. Lives on
// the GUI thread.
class TaskRecords final
{
    Q_DISABLE_COPY_MOVE(TaskRecords)

public:
    // What a view hears, in the order a table model tells its own views. Rows are the table's
    // when `parent` is -1, else the videos of the row `parent`.
    struct Listener
    {
        std::function<void(int parent, int first, int last)> inserting;
        std::function<void()> inserted;
        std::function<void(int parent, int first, int last)> removing;
        std::function<void()> removed;
        // Rows `first` to `last` changed, and their videos; told at once after a quiet
        // `shown_interval` ms, else at its end.
        std::function<void(int first, int last)> changed;
    };
    static constexpr int shown_interval = 40;

    TaskRecords();

    void listen(Listener listener);

    int size() const { return int(records_.size()); }
    const TaskRecord &at(int row) const { return records_[row]; }
    // The row of `url`, or -1.
    int row_of(const QString &url) const { return rows_.value(url, -1); }
    // The row of the record with `id`, or -1.
    int row_of_id(quint64 id) const { return ids_.value(id, -1); }

    // The row of `url`; appended at the end when there is none, saving into `folder`.
    int row_for(const QString &url, const QString &folder, bool running);
    // Rows for those of `urls` that have none, running and saving into `folder`, appended in
    // one insertion: thousands of addresses cost a view one notice.
    void add_rows(const QStringList &urls, const QString &folder);
    // Writes what a run's engine lines leave into the row, or into the video of its playlist
    // that the engine downloads: columns the lines did not give keep their values, and the
    // lines join the run's log. A playlist's step is followed first (see follow_playlist), for
    // an engine asked for the videos at `items`; true when the run is to end, to go on without
    // the video it came to.
    bool show(int row, const RunUpdate &update, const QList<int> &items = {});
    // The row's run ended (see end_playlist_run): whether it goes on in a run of its own.
    bool end_playlist_run(int row, bool stopped);
    // Stops a video of the row's playlist; true when the engine downloads it now.
    bool stop_video(int row, int place);
    void want_videos(int row, WantedVideos which, int place = 0);
    // Takes a video of the row's playlist away, unless the engine downloads it now.
    bool remove_video(int row, int place);
    // The address holds one video now: its row is a single download's.
    void drop_videos(int row);
    // A state of this program's own: "Queued", "Stopped", "Failed"; a playlist's videos that
    // run are stopped or failed with it.
    void set_state(int row, TaskState state);
    void set_running(int row, bool running);
    // The engine's state with `status` as its Status: a download that waits to start again.
    void show_waiting(int row, const QString &status);
    // A run of the row begins: it runs, saving into `folder`, with an empty log.
    void begin_run(int row, const QString &folder);

    // The rows as the history keeps them, in order; rows of an earlier start appended, each
    // URL once.
    QList<HistoryRow> history_rows() const;
    void restore(const QList<HistoryRow> &rows);
    // Takes the row of `url` away, unless its download runs.
    bool remove(const QString &url);
    // Takes away every row whose download succeeded and does not run again.
    void remove_finished();

private:
    // Follows a playlist line of the row's run (see tessel::follow_playlist), telling the
    // listener of the rows of a count; true when the run is to end.
    bool follow_playlist(int row, const PlaylistLine &line, const QList<int> &items);
    // Appends `added`, whose URLs have no row yet, in one insertion.
    void append(QList<TaskRecord> added);
    // A new record of `url`.
    TaskRecord record_of(const QString &url, const QString &folder);

    void remove_rows(const std::function<bool(const TaskRecord &)> &doomed);
    // Tells the listener of the row's change, now when `at_once`, else within the interval.
    void changed(int row, bool at_once = false);
    void tell_changed();

    QList<TaskRecord> records_;
    QHash<QString, int> rows_;
    QHash<quint64, int> ids_;
    quint64 last_id_ = 0;
    Listener listener_;
    // Rows changed since the listener last heard of it.
    QTimer changed_timer_;
    int changed_first_ = -1;
    int changed_last_ = -1;
};

} // namespace tessel
