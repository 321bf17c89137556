#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace tessel {

class WorkerProcess;

// A worker started ahead of a press, its engine loading in one folder and then waiting for
// its download: a press there saves the start of both. The worker waits on a thread of its
// own, the thread that then drives the download handed to it. Made and handed over on the
// GUI thread.
class SpareWorker final
{
    Q_DISABLE_COPY_MOVE(SpareWorker)

public:
    // The run of a handed-over download, given the spare's worker, or none when it had ended.
    using Job = std::function<void(std::unique_ptr<WorkerProcess> worker)>;

    // Starts the thread, which starts the worker of `program` (by default this program) in
    // `folder` with `engine`, the engine it will find; `ended` runs on that thread last,
    // whatever it did.
    SpareWorker(QString folder, QString engine, std::function<void()> ended, QString program = {});
    // Ends the worker and its engine, unless handed over.
    ~SpareWorker();

    const QString &folder() const { return folder_; }
    const QString &engine() const { return engine_; }

    // Runs `job` on the spare's thread; false, and `job` dropped, once the spare is gone.
    bool hand_over(Job job);

private:
    struct Waiting;

    const QString folder_;
    const QString engine_;
    std::shared_ptr<Waiting> waiting_;
};

} // namespace tessel
