#include "task_table.h"

#include "downloader.h"

namespace tessel {

TaskTable::TaskTable(QObject *parent) : QAbstractTableModel(parent), gui_(this)
{
    refresh_timer_.setSingleShot(true);
    refresh_timer_.setInterval(Downloader::show_interval);
    connect(&refresh_timer_, &QTimer::timeout, this, &TaskTable::refresh);
}

int TaskTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int TaskTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : column_count;
}

QVariant TaskTable::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Row &row = rows_[index.row()];
    switch (role) {
    case Qt::ToolTipRole:
        if (index.column() == status_column) {
            if (const QString failure = logs_.value(row.texts[url_column]).failure;
                !failure.isEmpty())
                return failure;
        }
        return row.texts[index.column()];
    case Qt::DisplayRole:
        return row.texts[index.column()];
    case status_role:
        return QVariant::fromValue(task_status(row.texts[status_column]));
    case running_role:
        return running_.value(row.texts[url_column]);
    case folder_role:
        return folders_.value(row.texts[url_column]);
    case progress_role:
        return row.permille ? QVariant(*row.permille) : QVariant();
    case log_role:
        return logs_.value(row.texts[url_column]).lines;
    default:
        return {};
    }
}

QVariant TaskTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const QString headings[column_count] = {"URL", "Size",  "Percent",
                                                   "ETA", "Speed", "Status"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= column_count)
        return QAbstractTableModel::headerData(section, orientation, role);
    return headings[section];
}

QStringList TaskTable::row_values(int row) const
{
    return row >= 0 && row < rows_.size() ? rows_[row].texts : QStringList();
}

int TaskTable::row_of(const QString &url) const
{
    return topmost_row_.value(url, -1);
}

bool TaskTable::show(const QString &url, const LineRecord &info, const QStringList &lines)
{
    return gui_.run([&] {
        log(url, lines);
        write(url, info);
    });
}

void TaskTable::set_running(const QString &url, bool running)
{
    running_.insert(url, running);
    changed(row_of(url));
}

void TaskTable::start_run(const QString &url, const QString &folder)
{
    folders_.insert(url, folder);
    logs_.remove(url);
    changed(row_of(url));
}

void TaskTable::log(const QString &url, const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    RunLog &run = logs_[url];
    run.lines += lines;
    if (const qsizetype over = run.lines.size() - kept_log_lines; over > 0)
        run.lines.remove(0, over);
    static const QLatin1String error_prefix("ERROR:");
    for (const QString &line : lines) {
        if (line.startsWith(error_prefix))
            run.failure = line.mid(error_prefix.size()).trimmed();
    }
}

void TaskTable::write(const QString &url, const LineRecord &info)
{
    int row = row_of(url);
    if (row < 0)
        row = append_row(url);
    QStringList &values = rows_[row].texts;
    const auto put = [&values](Column column, const std::optional<QString> &value) {
        if (value)
            values[column] = *value;
    };
    put(size_column, info.size);
    put(percent_column, info.percent);
    put(eta_column, info.eta);
    put(speed_column, info.speed);
    values[status_column] = info.status;
    const auto bar = progress_bar(values[percent_column], values[status_column]);
    rows_[row].permille = bar ? std::optional(bar->permille) : std::nullopt;
    changed(row);
}

int TaskTable::append_row(const QString &url)
{
    const int row = int(rows_.size());
    beginInsertRows({}, row, row);
    QStringList values(column_count, QStringLiteral("-"));
    values[url_column] = url;
    rows_.append(Row{values, std::nullopt});
    topmost_row_.insert(url, row);
    endInsertRows();
    return row;
}

QList<HistoryRow> TaskTable::history_rows() const
{
    QList<HistoryRow> rows;
    for (const Row &row : rows_) {
        const QString &url = row.texts[url_column];
        rows.append({url, folders_.value(url), row.texts[status_column], row.texts[size_column]});
    }
    return rows;
}

void TaskTable::restore(const QList<HistoryRow> &rows)
{
    for (const HistoryRow &kept : rows) {
        if (row_of(kept.url) >= 0)
            continue;
        const int row = append_row(kept.url);
        rows_[row].texts[size_column] = kept.size;
        rows_[row].texts[status_column] = kept.status;
        folders_.insert(kept.url, kept.folder);
    }
}

bool TaskTable::remove(const QString &url)
{
    if (row_of(url) < 0 || running_.value(url))
        return false;
    remove_rows([&url](const Row &row) { return row.texts[url_column] == url; });
    return true;
}

void TaskTable::remove_finished()
{
    remove_rows([this](const Row &row) {
        return task_status(row.texts[status_column]) == TaskStatus::succeeded &&
               !running_.value(row.texts[url_column]);
    });
}

void TaskTable::remove_rows(const std::function<bool(const Row &)> &doomed)
{
    // From the bottom, so the rows above keep their numbers while it goes.
    for (int row = int(rows_.size()) - 1; row >= 0; --row) {
        if (!doomed(rows_[row]))
            continue;
        const QString url = rows_[row].texts[url_column];
        beginRemoveRows({}, row, row);
        rows_.removeAt(row);
        endRemoveRows();
        folders_.remove(url);
        logs_.remove(url);
        running_.remove(url);
    }
    topmost_row_.clear();
    for (int row = int(rows_.size()) - 1; row >= 0; --row)
        topmost_row_.insert(rows_[row].texts[url_column], row);
    // Rows changed since the last repaint may have moved: all of them are repainted.
    if (changed_first_ >= 0) {
        changed_first_ = rows_.isEmpty() ? -1 : 0;
        changed_last_ = rows_.isEmpty() ? -1 : int(rows_.size()) - 1;
    }
}

void TaskTable::changed(int row)
{
    if (row < 0)
        return;
    changed_first_ = changed_first_ < 0 ? row : std::min(changed_first_, row);
    changed_last_ = std::max(changed_last_, row);
    if (!refresh_timer_.isActive())
        refresh_timer_.start();
}

void TaskTable::refresh()
{
    if (changed_first_ < 0)
        return;
    emit dataChanged(index(changed_first_, url_column), index(changed_last_, status_column));
    changed_first_ = changed_last_ = -1;
}

} // namespace tessel
