#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace tessel {

class TaskRecords;

// The downloads' progress as one figure, as a task bar button shows it: every row that ran
// since the downloads were last all idle counts alike, a finished one as whole, so the figure
// does not fall back when one ends.
class BatchProgress final
{
public:
    // Follows `records` after a change: the figure in permille, 0 to 1000, or nothing when no
    // download runs or waits to.
    std::optional<int> update(const TaskRecords &records);

private:
    QSet<QString> batch_;
};

} // namespace tessel
