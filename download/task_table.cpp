/*
 * Presents the download records as a Qt table model without storing any row data: each cell is
 * read from the records when asked for. The callbacks passed to listen() turn changes of the
 * records into the model's own signals, so attached views follow. Displayed cells and row_values()
 * share column_text() and so give the same texts.
 */
#include "task_table.h"

#include "widgets.h"

using namespace Qt::StringLiterals;

namespace tessel {
namespace {

QString column_text(const TaskRecord &record, int column)
{
    switch (column) {
    case TaskTable::url_column:
        return record.url;
    case TaskTable::size_column:
        return record.size;
    case TaskTable::percent_column:
        return record.percent;
    case TaskTable::eta_column:
        return record.eta;
    case TaskTable::speed_column:
        return record.speed;
    case TaskTable::status_column:
        return record.status();
    default:
        return {};
    }
}

} // namespace

TaskTable::TaskTable(TaskRecords &records, QObject *parent)
    : QAbstractTableModel(parent), records_(records)
{
    // Qt needs the begin calls before the rows change and the end calls after, hence a pair of
    // callbacks for each kind of change.
    records.listen({
        [this](int first, int last) { beginInsertRows({}, first, last); },
        [this] { endInsertRows(); },
        [this](int first, int last) { beginRemoveRows({}, first, last); },
        [this] { endRemoveRows(); },
        [this](int first, int last) {
            // Whole rows are reported, and no roles are named, which tells views that any role may
            // have changed.
            emit dataChanged(index(first, url_column), index(last, status_column));
        },
    });
}

int TaskTable::rowCount(const QModelIndex &parent) const
{
    // Cells of a table have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : records_.size();
}

int TaskTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : column_count;
}

QVariant TaskTable::data(const QModelIndex &index, int role) const
{
    // This also rejects rows out of range and indexes of another model, so the row passed to at()
    // exists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const TaskRecord &record = records_.at(index.row());
    switch (role) {
    case Qt::ToolTipRole:
        // Without a failure line the "Status" cell falls through to its own text, as the other
        // cells do.
        if (index.column() == status_column && !record.log.failure().isEmpty())
            return as_literal_text(record.log.failure());
        return as_literal_text(column_text(record, index.column()));
    case Qt::DisplayRole:
        return column_text(record, index.column());
    case state_role:
        return QVariant::fromValue(record.state);
    case running_role:
        return record.running;
    case folder_role:
        return record.folder;
    case progress_role:
        // An invalid value makes ProgressDelegate draw a plain cell; a 0 would draw an empty bar.
        return record.permille ? QVariant(*record.permille) : QVariant();
    case log_role:
        return record.log.lines();
    default:
        return {};
    }
}

QVariant TaskTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The headings must stay in the order of the Column values, which index them.
    static const QString headings[column_count] = {u"URL"_s, u"Size"_s,  u"Percent"_s,
                                                   u"ETA"_s, u"Speed"_s, u"Status"_s};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= column_count)
        return QAbstractTableModel::headerData(section, orientation, role);
    return headings[section];
}

// A row out of range gives an empty list, so the -1 of row_of() may be passed as it is.
QStringList TaskTable::row_values(int row) const
{
    if (row < 0 || row >= records_.size())
        return {};
    QStringList values;
    for (int column = 0; column < column_count; ++column)
        values << column_text(records_.at(row), column);
    return values;
}

} // namespace tessel
