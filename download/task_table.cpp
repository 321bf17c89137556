/*
 * Presents the task records as a tree of two levels, tasks on top and a playlist's videos below
 * them. The model keeps no rows of its own: it reads records_ on each call and turns the changes
 * announced through listen into Qt's model signals. An index's internal id tells the levels apart:
 * 0 for a task, otherwise the id of the record that holds the video. No record may therefore have
 * the id 0.
 */
#include "task_table.h"

#include "widgets.h"

using namespace Qt::StringLiterals;

namespace tessel {
namespace {

// The address and status columns fall to the default; data() works out their text itself.
QString column_text(const RowProgress &progress, int column)
{
    switch (column) {
    case TaskTable::size_column:
        return progress.size;
    case TaskTable::percent_column:
        return progress.percent;
    case TaskTable::eta_column:
        return progress.eta;
    case TaskTable::speed_column:
        return progress.speed;
    default:
        return {};
    }
}

} // namespace

TaskTable::TaskTable(TaskRecords &records, QObject *parent)
    : QAbstractItemModel(parent), records_(records)
{
    // A negative row stands for the top level, whose parent is the invalid index.
    const auto parent_of = [this](int row) { return row < 0 ? QModelIndex() : index(row, 0); };
    // Qt wants the begin call before the rows change and the end call after, so the records must
    // call these in pairs around each insertion or removal.
    records.listen({
        [this, parent_of](int parent, int first, int last) {
            beginInsertRows(parent_of(parent), first, last);
        },
        [this] { endInsertRows(); },
        [this, parent_of](int parent, int first, int last) {
            beginRemoveRows(parent_of(parent), first, last);
        },
        [this] { endRemoveRows(); },
        [this](int first, int last) {
            emit dataChanged(index(first, url_column), index(last, status_column));
            for (int row = first; row <= last; ++row) {
                // One dataChanged covers cells under a single parent, so each playlist in the
                // range needs a signal of its own for its videos. Without videos the last row
                // would be -1, hence the check.
                if (const int videos = int(records_.at(row).videos.size()); videos > 0) {
                    const QModelIndex playlist = index(row, 0);
                    emit dataChanged(index(0, url_column, playlist),
                                     index(videos - 1, status_column, playlist));
                }
            }
        },
    });
}

QModelIndex TaskTable::index(int row, int column, const QModelIndex &parent) const
{
    // rowCount is 0 below a video, so no third level can arise. For a task in row 2 with the id 7,
    // the first video's index has row 0 and internal id 7.
    if (row < 0 || column < 0 || column >= column_count || row >= rowCount(parent))
        return {};
    // A video's index carries its playlist's record, which keeps its id wherever it moves.
    return createIndex(row, column, parent.isValid() ? records_.at(parent.row()).id : 0);
}

QModelIndex TaskTable::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    // The row is looked up anew each time, because tasks above may have come or gone since the
    // index was made. A record that no longer exists gives the invalid index.
    const int row = records_.row_of_id(child.internalId());
    return row < 0 ? QModelIndex() : createIndex(row, 0, quintptr(0));
}

int TaskTable::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return records_.size();
    // Children hang on column 0 of a task only; videos and the other columns have none.
    if (parent.internalId() != 0 || parent.column() != 0)
        return 0;
    return int(records_.at(parent.row()).videos.size());
}

int TaskTable::columnCount(const QModelIndex &) const
{
    return column_count;
}

QVariant TaskTable::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const bool is_video = index.internalId() != 0;
    const int row = is_video ? records_.row_of_id(index.internalId()) : index.row();
    // A video's index can outlast its playlist's record or its place in the list; it then gets an
    // empty answer and nothing is read out of range.
    if (row < 0 || (is_video && index.row() >= records_.at(row).videos.size()))
        return {};
    const TaskRecord &record = records_.at(row);
    const VideoRecord *video = is_video ? &record.videos[index.row()] : nullptr;
    // The cast gives both branches one type, so the reference binds to the stored record and makes
    // no copy.
    const RowProgress &progress = is_video ? static_cast<const RowProgress &>(*video) : record;
    const QString text = index.column() == status_column
                             ? (video ? video->status() : record.status())
                         : index.column() != url_column ? column_text(progress, index.column())
                         : video                        ? video->name()
                                                        : record.url;
    switch (role) {
    case Qt::ToolTipRole:
        // In the Status column a failure goes before a notice, and either goes before the cell's
        // own text.
        if (index.column() == status_column && !progress.log.failure().isEmpty())
            return as_literal_text(progress.log.failure());
        if (index.column() == status_column && !progress.log.notice().isEmpty())
            return as_literal_text(progress.log.notice());
        return as_literal_text(text);
    case Qt::DisplayRole:
        return text;
    case state_role:
        return QVariant::fromValue(progress.state);
    case running_role:
        return progress.running;
    case folder_role:
        // Folder and address come from the record, so a video answers with those of its playlist.
        return record.folder;
    case progress_role:
        // Without a value the variant is invalid, which makes ProgressDelegate draw plain text.
        return progress.permille ? QVariant(*progress.permille) : QVariant();
    case log_role:
        return progress.log.lines();
    case url_role:
        return record.url;
    case place_role:
        return video ? video->place : 0;
    case removable_role:
        // A video waiting its turn goes, and its playlist leaves it out.
        return video ? record.position.current != video->place : !record.running;
    default:
        return {};
    }
}

QVariant TaskTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The order must match the column constants, since the section number picks the heading.
    static const QString headings[column_count] = {u"URL"_s, u"Size"_s,  u"Percent"_s,
                                                   u"ETA"_s, u"Speed"_s, u"Status"_s};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= column_count)
        return QAbstractItemModel::headerData(section, orientation, role);
    return headings[section];
}

QStringList TaskTable::row_values(int row) const
{
    QStringList values;
    // The bounds are part of the loop condition, so a row outside the table gives an empty list.
    // Only top rows can be asked for.
    for (int column = 0; column < column_count && row >= 0 && row < rowCount(); ++column)
        values << index(row, column).data().toString();
    return values;
}

} // namespace tessel
