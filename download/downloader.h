#pragma once

#include "engine_options.h"
#include "progress_parser.h"
#include "task_status.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>

namespace tessel {

class TaskTable;
class WorkerProcess;

// Drives one download: runs its worker, parses each message and keeps the URL's row of the
// task table up to date. `start` may run on several threads at once; they share `status`
// and `errors`.
class Downloader final
{
    Q_DISABLE_COPY_MOVE(Downloader)

public:
    // Builds the options and prints them; starts nothing.
    Downloader(TaskTable *tree, QString url, const QString &saveto, const QString &proxy,
               const QString &ffmpeg);

    // Runs one download to its end and returns the known problems seen so far.
    // Throws std::runtime_error when the worker cannot be started.
    QStringList start();

    // Handles the worker's messages one at a time until it has ended and all are handled.
    // The row is shown at most every `show_interval` ms while messages pour in, with what
    // they all leave in it, and at once when they pause.
    void std_info(WorkerProcess &pipe);

    static constexpr int show_interval = 40;
    // Writes `info` into the row; `lines`, the messages it stands for, join the run's log.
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

    TaskTable *tree_;
    const EngineOptions opts_;

    mutable std::mutex mutex_;
    QString status_ = status::start;
    bool succeeded_ = false;
    QStringList errors_;
    QList<const WorkerProcess *> workers_;
    bool stopped_ = false;
};

} // namespace tessel
