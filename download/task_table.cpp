#include "task_table.h"

namespace tessel {

const QStringList TaskTable::headings = {"URL", "Size", "Percent", "ETA", "Speed", "Status"};

TaskTable::TaskTable(QObject *parent) : QAbstractTableModel(parent), gui_(this)
{
    refresh_timer_.setSingleShot(true);
    refresh_timer_.setInterval(40);
    connect(&refresh_timer_, &QTimer::timeout, this, &TaskTable::refresh);
}

int TaskTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int TaskTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(headings.size());
}

QVariant TaskTable::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) ||
        (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    return rows_[index.row()][index.column()];
}

QVariant TaskTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= headings.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return headings[section];
}

QStringList TaskTable::row_values(int row) const
{
    return rows_.value(row);
}

int TaskTable::row_of(const QString &url) const
{
    return topmost_row_.value(url, -1);
}

bool TaskTable::show(const QString &url, const LineRecord &info)
{
    return gui_.run([&] { write(url, info); });
}

void TaskTable::write(const QString &url, const LineRecord &info)
{
    int row = row_of(url);
    if (row < 0) {
        row = int(rows_.size());
        beginInsertRows({}, row, row);
        QStringList values(headings.size(), QStringLiteral("-"));
        values[url_column] = url;
        rows_.append(values);
        topmost_row_.insert(url, row);
        endInsertRows();
    }
    QStringList &values = rows_[row];
    const auto put = [&values](Column column, const std::optional<QString> &value) {
        if (value)
            values[column] = *value;
    };
    put(size_column, info.size);
    put(percent_column, info.percent);
    put(eta_column, info.eta);
    put(speed_column, info.speed);
    values[status_column] = info.status;
    changed_first_ = changed_first_ < 0 ? row : std::min(changed_first_, row);
    changed_last_ = std::max(changed_last_, row);
    if (!refresh_timer_.isActive())
        refresh_timer_.start();
}

void TaskTable::refresh()
{
    if (changed_first_ < 0)
        return;
    emit dataChanged(index(changed_first_, size_column), index(changed_last_, status_column));
    changed_first_ = changed_last_ = -1;
}

} // namespace tessel
