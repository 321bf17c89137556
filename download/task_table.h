#pragma once

#include "task_records.h"

#include <QAbstractItemModel>
#include <QStringList>

namespace tessel {

// The task table's model: a view of the download records, a row each, and under a playlist's
// row a row for each of its videos. Beside the six texts, it gives as roles what the view acts
// on. The "Status" cell's tooltip says why the last run failed: its last "ERROR:" line.
class TaskTable final : public QAbstractItemModel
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
        state_role = Qt::UserRole, // TaskState
        running_role,              // bool: the download runs or waits to
        folder_role,               // the folder the URL's last run saves into
        progress_role,             // the percent as permille, 0 to 1000; none without one
        log_role,                  // QStringList: the lines of the last run
        url_role,                  // the address, a video's that of its playlist
        place_role,                // int: a video's place in its playlist; 0 for an address
        removable_role,            // bool: "Remove" takes it away: not the download under way
    };

    // Follows `records` from now on; they outlive the table.
    explicit TaskTable(TaskRecords &records, QObject *parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The texts of a row, in column order.
    QStringList row_values(int row) const;
    // The row of `url`, or -1.
    int row_of(const QString &url) const { return records_.row_of(url); }

private:
    const TaskRecords &records_;
};

} // namespace tessel
