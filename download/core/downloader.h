#pragma once

#include "engine_options.h"
#include "progress_parser.h"
#include "task_state.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

namespace tessel {

class WorkerProcess;

// Drives one download: runs its worker, parses each message and hands the records on to the
// URL's row. `start` may run on several threads at once; they share `status` and `errors`.
class Downloader final
{
    Q_DISABLE_COPY_MOVE(Downloader)

public:
    // Writes a record into the URL's row; `lines`, the messages it stands for, join the run's
    // log. Called on the run's thread.
    using Show =
        std::function<void(const QString &url, const LineRecord &info, const QStringList &lines)>;

    // Prints the options; starts nothing.
    Downloader(Show show, QString url, EngineOptions opts);

    // Runs one download to its end and returns the known problems seen so far.
    // Throws std::runtime_error when the worker cannot be started.
    QStringList start();

    // Handles the worker's messages one at a time until it has ended and all are handled.
    // The messages that have arrived are shown at once, as the one record they all leave in
    // the row: while the row is written, more arrive.
    void std_info(WorkerProcess &pipe);

    void show(const LineRecord &info, const QStringList &lines = {});
    LineRecord parse_line(const QString &line);
    void parse_error(const QString &line);

    // The folder the download saves into.
    QString folder() const { return save_folder(opts_); }

    QString status() const;
    QStringList errors() const;
    // Whether the worker's result line said its engine succeeded.
    bool succeeded() const;

    // Ends every running worker of this downloader, and any it starts from now on;
    // `force` kills outright instead of asking the worker to end its engine first.
    void stop(bool force = false);
    // Whether `stop` was called.
    bool stopped() const;

    const QString url;

private:
    bool track(const WorkerProcess *worker);
    void untrack(const WorkerProcess *worker);

    const Show show_;
    const EngineOptions opts_;

    mutable std::mutex mutex_;
    QString status_ = status::start;
    bool succeeded_ = false;
    QStringList errors_;
    QList<const WorkerProcess *> workers_;
    bool stopped_ = false;
};

} // namespace tessel
