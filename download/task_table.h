#pragma once

#include "gui_thread.h"
#include "history.h"
#include "progress_parser.h"
#include "task_status.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace tessel {

// The rows of the task table: one per URL, found by its first value. Beside
// the six texts, each row keeps as roles what the view acts on: its status, whether its
// download runs, the folder it saves into, its progress and the last run's lines. The
// "Status" cell's tooltip says why the last run failed: its last "ERROR:" line.
// Lives on the GUI thread; `show` may be called from any thread.
class TaskTable final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskTable)

public:
    enum Column {
        url_column,
        size_column,
        percent_column,
        eta_column,
        speed_column,
        status_column,
        column_count
    };
    enum Role {
        status_role = Qt::UserRole, // TaskStatus
        running_role,               // bool: the URL's download runs or waits to
        folder_role,                // the folder the URL's last run saves into
        progress_role,              // the percent as permille, 0 to 1000; none without one
        log_role,                   // QStringList: the lines of the URL's last run
    };

    // A run's log keeps its last lines only: a long download prints a line per update, and
    // an engine may print one endless line. A log cut short starts with `log_cut_marker`.
    static constexpr qsizetype kept_log_lines = 5000;
    static constexpr qsizetype kept_log_characters = 1 << 20;
    static constexpr qsizetype kept_failure_characters = 2000;
    static constexpr QLatin1StringView log_cut_marker{"[tessel] the run's earlier output is cut"};

    explicit TaskTable(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The values of a row, in column order.
    QStringList row_values(int row) const;

    // The topmost row whose first value is `url`, or -1.
    int row_of(const QString &url) const;

    // Writes a record into the row of `url`, appending the row when there is none; columns
    // whose key the record lacks keep their values. `lines`, the messages the record stands
    // for, join the run's log. Waits for the GUI thread; false once the table is closed.
    bool show(const QString &url, const LineRecord &info, const QStringList &lines = {});

    // On the GUI thread: whether `url`'s download runs; that a run of it begins, saving into
    // `folder`, with an empty log. Kept by URL, so they hold for its row whenever the row
    // appears.
    void set_running(const QString &url, bool running);
    void start_run(const QString &url, const QString &folder);

    // On the GUI thread: the rows as the history keeps them, in order; rows of an earlier
    // start appended, each URL once; a row taken away, unless its download runs; every row
    // of a download that succeeded taken away. A row taken away takes its state and log.
    QList<HistoryRow> history_rows() const;
    void restore(const QList<HistoryRow> &rows);
    bool remove(const QString &url);
    void remove_finished();

    // From now on `show` does nothing: the window is going away.
    void close() { gui_.close(); }

private:
    struct Row
    {
        QStringList texts;
        std::optional<int> permille;
    };
    struct RunLog
    {
        QStringList lines;
        qsizetype characters = 0;
        bool cut = false;
        // The last "ERROR:" line without its prefix.
        QString failure;
    };

    void write(const QString &url, const LineRecord &info);
    int append_row(const QString &url);
    void remove_rows(const std::function<bool(const Row &)> &doomed);
    void log(const QString &url, const QStringList &lines);
    void changed(int row);
    void refresh();

    QList<Row> rows_;
    QHash<QString, int> topmost_row_;
    QHash<QString, bool> running_;
    QHash<QString, QString> folders_;
    QHash<QString, RunLog> logs_;
    // Rows changed since the view last heard of it; the view repaints at most this often.
    QTimer refresh_timer_;
    int changed_first_ = -1;
    int changed_last_ = -1;
    GuiThread gui_;
};

} // namespace tessel
