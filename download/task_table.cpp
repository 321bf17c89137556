#include "task_table.h"

#include "downloader.h"
#include "widgets.h"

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
                return as_literal_text(failure);
        }
        return as_literal_text(row.texts[index.column()]);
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
    case log_role: {
        const RunLog log = logs_.value(row.texts[url_column]);
        return log.cut ? QStringList(log_cut_marker) + log.lines : log.lines;
    }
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
    static const QLatin1String error_prefix("ERROR:");
    for (const QString &line : lines) {
        if (line.startsWith(error_prefix)) {
            run.failure = line.mid(error_prefix.size(), kept_failure_characters).trimmed();
            if (line.size() - error_prefix.size() > kept_failure_characters)
                run.failure += QStringLiteral("...");
        }
        run.cut = run.cut || line.size() > kept_log_characters;
        run.lines += line.right(kept_log_characters);
        run.characters += run.lines.last().size();
    }
    qsizetype over = 0;
    while (run.lines.size() - over > kept_log_lines)
        run.characters -= run.lines[over++].size();
    // The oldest line kept loses its start when it alone goes over.
    while (run.characters > kept_log_characters) {
        const qsizetype excess = run.characters - kept_log_characters;
        QString &oldest = run.lines[over];
        if (oldest.size() <= excess) {
            run.characters -= oldest.size();
            ++over;
        } else {
            oldest.remove(0, excess);
            run.characters -= excess;
            run.cut = true;
        }
    }
    if (over > 0) {
        run.lines.remove(0, over);
        run.cut = true;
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
    // One insertion for them all: a long history costs the view one notice.
    const int first = int(rows_.size());
    QList<Row> added;
    QHash<QString, int> added_rows;
    for (const HistoryRow &kept : rows) {
        if (row_of(kept.url) >= 0 || added_rows.contains(kept.url))
            continue;
        added_rows.insert(kept.url, first + int(added.size()));
        QStringList values(column_count, QStringLiteral("-"));
        values[url_column] = kept.url;
        values[size_column] = kept.size;
        values[status_column] = kept.status;
        added.append(Row{values, std::nullopt});
        folders_.insert(kept.url, kept.folder);
    }
    if (added.isEmpty())
        return;
    beginInsertRows({}, first, first + int(added.size()) - 1);
    rows_.append(std::move(added));
    topmost_row_.insert(added_rows);
    endInsertRows();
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
