/*
 * Averages the progress of a batch of downloads, remembered by address between calls. The batch
 * grows with each running row and is emptied once none runs.
 */
#include "batch_progress.h"

#include "task_records.h"

namespace tessel {

std::optional<int> BatchProgress::update(const TaskRecords &records)
{
    bool running = false;
    for (int row = 0; row < records.size(); ++row) {
        if (records.at(row).running) {
            running = true;
            batch_.insert(records.at(row).url);
        }
    }
    if (!running) {
        batch_.clear();
        return std::nullopt;
    }
    qint64 sum = 0;
    int counted = 0;
    for (auto it = batch_.begin(); it != batch_.end();) {
        const int row = records.row_of(*it);
        // A removed row leaves the batch.
        if (row < 0) {
            it = batch_.erase(it);
            continue;
        }
        const TaskRecord &record = records.at(row);
        // A running row without a figure counts as 0. One finished and one at 500 give (1000 +
        // 500) / 2 = 750.
        sum += record.running ? record.permille.value_or(0) : 1000;
        ++counted;
        ++it;
    }
    return int(sum / counted);
}

} // namespace tessel
