#pragma once

#include "gui_thread.h"
#include "progress_parser.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QTimer>

namespace tessel {

// The rows of the task table: one per URL, found by its first value, never removed.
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
        status_column
    };
    static const QStringList headings;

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
    // whose key the record lacks keep their values. Waits for the GUI thread; false once
    // the table is closed.
    bool show(const QString &url, const LineRecord &info);

    // From now on `show` does nothing: the window is going away.
    void close() { gui_.close(); }

private:
    void write(const QString &url, const LineRecord &info);

    void refresh();

    QList<QStringList> rows_;
    QHash<QString, int> topmost_row_;
    // Rows changed since the view last heard of it; the view repaints at most this often.
    QTimer refresh_timer_;
    int changed_first_ = -1;
    int changed_last_ = -1;
    GuiThread gui_;
};

} // namespace tessel
