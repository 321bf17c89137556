#pragma once

#include "engine_options.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <optional>

namespace tessel {

// The GUI's side of one download worker: starts it and takes its messages off the pipe.
// Not thread-safe: one thread drives it from start to end.
class WorkerProcess final
{
    Q_DISABLE_COPY_MOVE(WorkerProcess)

public:
    // `program` is the tessel executable; by default this process's own.
    explicit WorkerProcess(QString program = {});
    ~WorkerProcess();

    // Starts the worker for `url`; throws std::runtime_error with the reason on failure.
    void start(const QString &url, const EngineOptions &opts);

    bool is_alive();

    // A whole message that has already arrived, without waiting.
    std::optional<QString> take_message();

    // Waits until more of the pipe arrives, the worker ends, or `msecs` pass (-1: no limit).
    // False once the worker has ended and all it sent is in.
    bool wait_for_more(int msecs = -1);

    void wait_for_end();

    // Ends the worker, its engine and whatever the engine started.
    void kill();

    qint64 pid() const { return process_.processId(); }

private:
    QString program_;
    QProcess process_;
    QByteArray received_;
};

} // namespace tessel
