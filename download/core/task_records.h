#pragma once

#include "history.h"
#include "progress_parser.h"
#include "run_log.h"
#include "task_state.h"

#include <QHash>
#include <QList>
#include <QTimer>

#include <functional>
#include <optional>

namespace tessel {

// One row of the task table: where the download of its URL stands, typed, and the texts of
// its engine's last messages, each exactly as the engine wrote it.
struct TaskRecord
{
    QString url;
    QString folder; // where its last run saves into
    TaskState state = TaskState::engine;
    QString tag = QStringLiteral("-"); // the last message's tag, shown in the engine's states
    QString size = QStringLiteral("-");
    QString percent = QStringLiteral("-");
    QString eta = QStringLiteral("-");
    QString speed = QStringLiteral("-");
    std::optional<int> permille; // the percent, 0 to 1000, when it is one
    bool running = false;        // its download runs or waits to
    RunLog log;                  // the lines of its last run

    // The Status column's text.
    QString status() const;
};

// The rows of the task table, one per URL, in the order they came. A view follows them
// through its listener. Lives on the GUI thread.
class TaskRecords final
{
    Q_DISABLE_COPY_MOVE(TaskRecords)

public:
    // What a view hears, in the order a table model tells its own views.
    struct Listener
    {
        std::function<void(int first, int last)> inserting;
        std::function<void()> inserted;
        std::function<void(int first, int last)> removing;
        std::function<void()> removed;
        // Rows `first` to `last` changed; told at most every `shown_interval` ms.
        std::function<void(int first, int last)> changed;
    };
    static constexpr int shown_interval = 40;

    TaskRecords();

    void listen(Listener listener);

    int size() const { return int(records_.size()); }
    const TaskRecord &at(int row) const { return records_[row]; }
    // The row of `url`, or -1.
    int row_of(const QString &url) const { return rows_.value(url, -1); }

    // The row of `url`; appended at the end when there is none, saving into `folder`.
    int row_for(const QString &url, const QString &folder, bool running);
    // Rows for those of `urls` that have none, running and saving into `folder`, appended in
    // one insertion: thousands of addresses cost a view one notice.
    void add_rows(const QStringList &urls, const QString &folder);
    // Writes an engine message's record into the row: columns whose key the record lacks keep
    // their values. `lines`, the messages it stands for, join the run's log.
    void show(int row, const LineRecord &record, const QStringList &lines = {});
    // A state of this program's own: "Queued", "Stopped", "Failed".
    void set_state(int row, TaskState state);
    void set_running(int row, bool running);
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
    // Appends `added`, whose URLs have no row yet, in one insertion.
    void append(QList<TaskRecord> added);

    void remove_rows(const std::function<bool(const TaskRecord &)> &doomed);
    void changed(int row);
    void tell_changed();

    QList<TaskRecord> records_;
    QHash<QString, int> rows_;
    Listener listener_;
    // Rows changed since the listener last heard of it.
    QTimer changed_timer_;
    int changed_first_ = -1;
    int changed_last_ = -1;
};

} // namespace tessel
