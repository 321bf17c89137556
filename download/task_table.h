#pragma once

#include "task_records.h"

#include <QAbstractTableModel>
#include <QStringList>

namespace tessel {

// The task table's model: a view of the download records, a row each. Beside the six texts,
// it gives as roles what the view acts on. The "Status" cell's tooltip says why the last run
// failed: its last "ERROR:" line.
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
        state_role = Qt::UserRole, // TaskState
        running_role,              // bool: the URL's download runs or waits to
        folder_role,               // the folder the URL's last run saves into
        progress_role,             // the percent as permille, 0 to 1000; none without one
        log_role,                  // QStringList: the lines of the URL's last run
    };

    // Follows `records` from now on; they outlive the table.
    explicit TaskTable(TaskRecords &records, QObject *parent = nullptr);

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
