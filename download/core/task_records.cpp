/*
 * Keeps the table's rows in a list, with a hash from URL to row number beside it, and tells a
 * listener what happens to them. Insertions and removals are announced at once, before and after
 * the list changes; changes inside a row only widen a range of rows, which a single-shot timer
 * reports later. Code that adds or removes rows has to keep the list, the hash and that pending
 * range in step.
 */
#include "task_records.h"

#include <QSet>

namespace tessel {

QString TaskRecord::status() const
{
    // The four states with a word of their own win over the tag; in the engine's two states the
    // tag shows through.
    if (const std::optional<QLatin1String> word = status_word(state))
        return *word;
    return tag;
}

TaskRecords::TaskRecords()
{
    changed_timer_.setSingleShot(true);
    changed_timer_.setInterval(shown_interval);
    QObject::connect(&changed_timer_, &QTimer::timeout, [this] { tell_changed(); });
}

void TaskRecords::listen(Listener listener)
{
    listener_ = std::move(listener);
}

int TaskRecords::row_for(const QString &url, const QString &folder, bool running)
{
    // An existing row is returned as it is: `folder` and `running` count for a new row only.
    if (const int row = row_of(url); row >= 0)
        return row;
    const int row = size();
    if (listener_.inserting)
        listener_.inserting(row, row);
    TaskRecord record;
    record.url = url;
    record.folder = folder;
    record.running = running;
    records_.append(std::move(record));
    rows_.insert(url, row);
    if (listener_.inserted)
        listener_.inserted();
    return row;
}

void TaskRecords::show(int row, const LineRecord &record, const QStringList &lines)
{
    TaskRecord &shown = records_[row];
    shown.log.append(lines);
    const auto put = [](QString &column, const std::optional<QString> &value) {
        if (value)
            column = *value;
    };
    put(shown.size, record.size);
    put(shown.percent, record.percent);
    put(shown.eta, record.eta);
    put(shown.speed, record.speed);
    shown.tag = record.status;
    shown.state = record.state;
    // Computed from the row's text, not the record's, so a message without a percentage leaves the
    // bar where it was.
    shown.permille = permille_of(shown.percent);
    changed(row);
}

void TaskRecords::set_state(int row, TaskState state)
{
    records_[row].state = state;
    changed(row);
}

void TaskRecords::set_running(int row, bool running)
{
    records_[row].running = running;
    changed(row);
}

void TaskRecords::begin_run(int row, const QString &folder)
{
    TaskRecord &record = records_[row];
    record.running = true;
    record.folder = folder;
    // A fresh log also forgets the last run's failure text.
    record.log = {};
    changed(row);
}

QList<HistoryRow> TaskRecords::history_rows() const
{
    QList<HistoryRow> rows;
    rows.reserve(records_.size());
    for (const TaskRecord &record : records_)
        rows.append({record.url, record.folder, record.status(), record.size});
    return rows;
}

void TaskRecords::add_rows(const QStringList &urls, const QString &folder)
{
    QList<TaskRecord> added;
    QSet<QString> adding;
    for (const QString &url : urls) {
        // The hash doesn't know the addresses gathered in this call yet, so `adding` catches one
        // listed twice.
        if (row_of(url) >= 0 || adding.contains(url))
            continue;
        adding.insert(url);
        TaskRecord record;
        record.url = url;
        record.folder = folder;
        record.running = true;
        added.append(std::move(record));
    }
    append(std::move(added));
}

void TaskRecords::restore(const QList<HistoryRow> &rows)
{
    QList<TaskRecord> added;
    QSet<QString> adding;
    for (const HistoryRow &kept : rows) {
        if (row_of(kept.url) >= 0 || adding.contains(kept.url))
            continue;
        adding.insert(kept.url);
        TaskRecord record;
        record.url = kept.url;
        record.folder = kept.folder;
        record.size = kept.size;
        record.state = state_of_status(kept.status);
        record.tag = kept.status;
        added.append(std::move(record));
    }
    append(std::move(added));
}

void TaskRecords::append(QList<TaskRecord> added)
{
    // An empty insertion would announce a range that ends before it starts.
    if (added.isEmpty())
        return;
    const int first = size();
    if (listener_.inserting)
        listener_.inserting(first, first + int(added.size()) - 1);
    // Comes before the move below, which takes the URLs out of `added`.
    for (qsizetype i = 0; i < added.size(); ++i)
        rows_.insert(added[i].url, first + int(i));
    records_.append(std::move(added));
    if (listener_.inserted)
        listener_.inserted();
}

bool TaskRecords::remove(const QString &url)
{
    const int row = row_of(url);
    if (row < 0 || records_[row].running)
        return false;
    remove_rows([&url](const TaskRecord &record) { return record.url == url; });
    return true;
}

void TaskRecords::remove_finished()
{
    remove_rows([](const TaskRecord &record) {
        return record.state == TaskState::succeeded && !record.running;
    });
}

void TaskRecords::remove_rows(const std::function<bool(const TaskRecord &)> &doomed)
{
    // From the bottom, so the rows above keep their numbers while it goes; each run of
    // neighbouring rows goes in one removal.
    for (int last = size() - 1; last >= 0; --last) {
        if (!doomed(records_[last]))
            continue;
        int first = last;
        while (first > 0 && doomed(records_[first - 1]))
            --first;
        if (listener_.removing)
            listener_.removing(first, last);
        records_.remove(first, last - first + 1);
        if (listener_.removed)
            listener_.removed();
        // With rows 5 to 7 doomed, `last` goes back to 5 and the loop goes on at 4.
        last = first;
    }
    // Rows below a removed one have moved up, so the hash is built anew from the list.
    rows_.clear();
    for (int row = 0; row < size(); ++row)
        rows_.insert(records_[row].url, row);
    // Rows changed since the listener last heard may have moved: it hears of them all.
    if (changed_first_ >= 0) {
        // With no rows left the range is emptied, and the timer's notice then does nothing.
        changed_first_ = records_.isEmpty() ? -1 : 0;
        changed_last_ = size() - 1;
    }
}

void TaskRecords::changed(int row)
{
    // Changes to rows 3 and 9 give the range 3 to 9, the unchanged rows between included.
    changed_first_ = changed_first_ < 0 ? row : std::min(changed_first_, row);
    changed_last_ = std::max(changed_last_, row);
    // A running timer is left alone: restarting it would put the notice off for as long as
    // messages keep coming.
    if (!changed_timer_.isActive())
        changed_timer_.start();
}

void TaskRecords::tell_changed()
{
    if (changed_first_ < 0)
        return;
    if (listener_.changed)
        listener_.changed(changed_first_, changed_last_);
    changed_first_ = changed_last_ = -1;
}

} // namespace tessel
