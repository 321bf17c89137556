#pragma once

#include "child_process.h"
#include "engine_options.h"
#include "outcome.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tessel {

// The GUI's side of one download worker: starts it and takes its messages off the pipe.
// One thread drives it from start to end; `end` may come from any thread.
class WorkerProcess final
{
    Q_DISABLE_COPY_MOVE(WorkerProcess)

public:
    // `program` is the tessel executable; by default this process's own.
    explicit WorkerProcess(QString program = {});
    ~WorkerProcess();

    // Starts the worker for `url`.
    Outcome<void> start(const QString &url, const EngineOptions &opts);
    // Starts a spare worker, which starts its engine in `folder` and waits for `hand_over`;
    // dropped, it ends with its engine.
    Outcome<void> start_spare(const QString &folder);
    // Gives a spare its download: `opts` must save into its folder, and `url` fit the engine's
    // options (see fits_engine_config).
    void hand_over(const QString &url, const EngineOptions &opts);

    bool is_alive();

    // A whole message that has already arrived, without waiting.
    std::optional<QString> take_message();

    // Waits until more of the pipe arrives, the worker ends, or `msecs` pass (-1: no limit).
    // False once the worker has ended and all it sent is in.
    bool wait_for_more(int msecs = -1);

    void wait_for_end();

    // Ends the worker, its engine and whatever the engine started, and reaps it.
    void kill();

    // From any thread: asks the worker to end its engine and itself, or kills it with `force`.
    void end(bool force) const { child_.end(force); }
    // From any thread: asks the worker to end a live stream's engine as the engine's own
    // Ctrl+C does, which closes the file whole. False where it cannot be asked (Windows).
    bool finish_live_stream() const { return child_.ask_to_finish(); }

    qint64 pid() const { return child_.pid(); }

private:
    Outcome<void> launch();

    QString program_;
    ChildProcess child_;
    QByteArray received_;
};

} // namespace tessel
