#pragma once

#include "engine_options.h"
#include "file_claims.h"
#include "gui_thread.h"
#include "history.h"
#include "job.h"
#include "progress_parser.h"
#include "queue.h"
#include "run.h"
#include "spare_worker.h"
#include "task_records.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>

namespace tessel {

// The downloads of the Download tab, apart from its widgets: a record per address, a Job per
// address being downloaded, the Queue beyond the number of simultaneous downloads, a
// background thread per run, stopping, the history and the shutdown. Lives on
// the GUI thread; the runs' threads report to it there.
class Downloads final
{
    Q_DISABLE_COPY_MOVE(Downloads)

public:
    // How a run ended, told on the GUI thread while its address still has its job.
    struct RunEnd
    {
        QString url;
        QStringList errors; // the known problems, or why the worker could not start
        bool stopped = false;
        bool succeeded = false;
    };
    struct Reports
    {
        std::function<void(const RunEnd &end)> ended;
        // The addresses being downloaded changed.
        std::function<void()> changed;
        // The history file could not be read: one line saying what was wrong with it and where
        // it was set aside.
        std::function<void(const QString &problem)> history_problem = {};
    };

    // Makes the download of `url` with `opts`, which hands its records to `show`. The
    // addresses of one press share one copy of their options.
    using MakeRun = std::function<std::shared_ptr<Run>(
        Run::Show show, const QString &url, const std::shared_ptr<const EngineOptions> &opts)>;
    // Downloads with the engine, each run in a worker process.
    static std::shared_ptr<Run> engine_run(Run::Show show, const QString &url,
                                           const std::shared_ptr<const EngineOptions> &opts);

    // `gui` is an object of the GUI thread that lives as long as this. The records are kept
    // in the history file at `history_path` across restarts: read on a thread of its own, its
    // rows join the records on the GUI thread's event loop, after those already there.
    Downloads(QObject *gui, const QString &history_path, Reports reports,
              MakeRun make_run = engine_run);
    // Stops the running downloads first.
    ~Downloads();

    // Whether the history file's rows have joined the records.
    bool history_restored() const { return history_restored_; }

    TaskRecords &records() { return records_; }

    // How many may run at once; more wait in order, their rows "Queued". Raising it starts
    // waiting downloads.
    void set_limit(int limit);

    // Starts one download per address that is not already running or queued, with `opts`; a
    // playlist downloads all its videos. Returns the addresses that were already being
    // downloaded.
    QStringList download(const QStringList &urls, const EngineOptions &opts);
    // Downloads `url` again with `opts`, on from its partial file: of a playlist the videos that
    // did not succeed, or with `place` the one there. A playlist that runs comes to them after
    // what it downloads now.
    void resume(const QString &url, int place, const EngineOptions &opts);

    // Keeps a spare worker in `folder`, whose engine `engine` loads before the press: a
    // download into that folder with that engine then starts at once (see SpareWorker). At
    // most one: another folder or engine replaces it; an empty folder ends it.
    void keep_spare(const QString &folder, const QString &engine);

    std::shared_ptr<Run> run_of(const QString &url) const;
    // How many addresses are being downloaded or wait to be.
    qsizetype count() const;

    // Ends that download's worker and engine at once, or takes it out of the queue; its row
    // reads "Stopped" and the URL can be started again.
    void stop(const QString &url);
    // Stops one video of a playlist: its playlist goes on with the others, and stops when
    // none is left to download.
    void stop_video(const QString &url, int place);

    // Takes the row of `url` away, unless its download runs; takes away every row whose
    // download succeeded.
    bool remove(const QString &url);
    void remove_finished();
    // Takes a video of a playlist away, unless the engine downloads it; the playlist's row goes
    // with its last video.
    bool remove_video(const QString &url, int place);

    // Ends every running download's worker and waits for their threads, within three seconds;
    // false when some did not end by then. What ran reads "Stopped" at the next start.
    [[nodiscard]] bool shutdown();

private:
    // A run of `url` with `opts` that shows its records in its row.
    std::shared_ptr<Run> new_run(const QString &url,
                                 const std::shared_ptr<const EngineOptions> &opts);
    // Starts or queues a download of each of `urls` not already running or queued; in a
    // playlist, the videos `which` run. Returns the addresses already being downloaded.
    QStringList start_downloads(const QStringList &urls, const EngineOptions &opts,
                                WantedVideos which, int place = 0);
    // Any thread: writes a record of `url`'s run into its row.
    void show(const QString &url, const RunUpdate &update);
    // Ends `url`'s run to go on with its playlist's other videos in a run of their own.
    void skip_video(const QString &url);
    // On the GUI thread, once `d`'s run has ended: its row shows how; a playlist with videos
    // left goes on. Whether it did.
    bool end_row(const std::shared_ptr<Run> &d, RunEnd &end);
    // After `d`'s run failed for a passing reason, a fresh run of its address waits and then
    // starts or queues, as long as the tries the settings allow are not spent. Whether one
    // waits.
    bool try_again(const std::shared_ptr<Run> &d, int row);
    // Ends the wait of `url`'s next try, if it waits; whether it did.
    bool end_wait(const QString &url);
    // Starts `d` now, or queues it when enough downloads run.
    void start_or_queue(const std::shared_ptr<Run> &d);
    void start_queued();
    // Starts a run of `d` on a thread of its own, in a place `queue_` gave it; the run owns
    // `url`'s job from now on. A playlist's run asks for the videos wanted now, `anew` in a
    // run of its own once one of `d`'s has ended. False when no thread could be had: the
    // download failed, and its place is free.
    bool start_run(std::shared_ptr<Run> d, bool anew = false);
    // Hands `d`'s run to the spare worker, when it is in `d`'s folder with today's engine.
    bool start_on_spare(const std::shared_ptr<Run> &d, quint64 run);
    // The body of a run's thread; `run` names the run that owns the URL's job.
    void drive(const std::shared_ptr<Run> &d, quint64 run,
               std::unique_ptr<WorkerProcess> spare = nullptr);
    // `d`'s run owns its address's job from now on, `run` 0 while it waits in the queue; what
    // carries over from an earlier run stays.
    void begin_job(const std::shared_ptr<Run> &d, quint64 run);
    // Any thread: the job ends with the run that owns it, not with an earlier one.
    void end_job(const QString &url, quint64 run);
    // Shows `state` in `d`'s row, which stops running.
    void ended_row(const Run &d, TaskState state);
    // The records are written half a second after they change, and at the shutdown.
    void save_history_soon();
    void save_history_now();
    // Adds the history file's rows to the records once they are read; waits for them when
    // called before.
    void restore_history();

    GuiThread gui_;
    Reports reports_;
    MakeRun make_run_;
    TaskRecords records_;
    QTimer save_timer_;
    HistoryWriter history_writer_;
    // Declared after the timer, which the reading's hand-over goes through: the reading ends
    // before the timer goes.
    std::future<Outcome<QList<HistoryRow>>> history_reading_;
    bool history_restored_ = false;
    FileClaims claims_;
    mutable std::mutex jobs_mutex_;
    // An address's row stays while its job does: Remove and Clear Finished spare running rows.
    QHash<QString, Job> jobs_;
    quint64 last_run_ = 0;
    Queue queue_;
    std::unique_ptr<SpareWorker> spare_;
    // The downloads that wait to try again, each with its countdown.
    std::map<QString, std::unique_ptr<QTimer>> waits_;
    // Shut down: no spare starts again.
    bool closed_ = false;
    std::atomic<int> running_threads_ = 0;
};

} // namespace tessel
