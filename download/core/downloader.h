#pragma once

#include "engine_options.h"
#include "progress_parser.h"
#include "run.h"
#include "task_state.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace tessel {

class WorkerProcess;

// Drives one download: runs its worker, parses each message and hands the records on to the
// URL's row. `start` may run on several threads at once; they share `last_state` and `errors`.
class Downloader final : public Run
{
public:
    // Prints the options; starts nothing.
    Downloader(Show show, QString url, std::shared_ptr<const EngineOptions> opts);

    Outcome<QStringList> start(std::unique_ptr<WorkerProcess> spare) override;

    // Handles the worker's messages one at a time until it has ended and all are handled.
    // The messages that have arrived are shown at once, as the one record they all leave in
    // the row: while the row is written, more arrive.
    void std_info(WorkerProcess &pipe);

    LineRecord parse_line(const QString &line);
    void parse_error(const QString &line);

    std::optional<TaskState> last_state() const override;
    QStringList errors() const;
    bool succeeded() const override;
    // Asks each running worker to end its engine first, unless `force`. A live stream's run is
    // asked to finish the stream first, once: it ends as a stream that ended does.
    void stop(bool force = false) override;
    bool stopped() const override;

private:
    bool track(const WorkerProcess *worker);
    void untrack(const WorkerProcess *worker);

    const Show show_;

    mutable std::mutex mutex_;
    std::optional<TaskState> last_state_;
    bool succeeded_ = false;
    QStringList errors_;
    QList<const WorkerProcess *> workers_;
    bool stopped_ = false;
    // The run downloads a live stream; Stop asked its worker to finish it.
    bool live_ = false;
    bool finishing_ = false;
};

} // namespace tessel
