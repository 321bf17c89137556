#pragma once

#include "file_claims.h"
#include "gui_thread.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tessel {

class Downloader;
class TaskTable;

// The downloads of the Download tab, apart from its widgets: the registry of the addresses
// being downloaded, the queue beyond the number of simultaneous downloads, a background
// thread per run, stopping and the shutdown. Lives on the GUI thread; the runs' threads
// report to it there.
class Downloads final
{
    Q_DISABLE_COPY_MOVE(Downloads)

public:
    // How a run ended, told on the GUI thread while its address is still registered.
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
    };

    // `gui` is an object of the GUI thread that lives as long as this.
    Downloads(TaskTable *tree, QObject *gui, Reports reports);
    // Stops the running downloads first.
    ~Downloads();

    // Starts one download per address that is not already running or queued; beyond the
    // number of simultaneous downloads, an address waits in order, its row "Queued".
    // Returns the addresses that were already being downloaded.
    QStringList download(const QStringList &urls, const QString &saveto, const QString &proxy,
                         const QString &ffmpeg);

    // The body of a download's background thread; `run` names the run that owns the URL's
    // registry entry.
    void start_downloader(const std::shared_ptr<Downloader> &d, quint64 run);

    std::shared_ptr<Downloader> downloader_of(const QString &url) const;
    // How many addresses are being downloaded or wait to be.
    qsizetype count() const;

    // Ends that download's worker and engine at once, or takes it out of the queue; its row
    // reads "Stopped" and the URL can be started again.
    void stop(const QString &url);

    // Starts queued downloads while fewer than the limit run: call when the limit rose.
    void start_queued();

    // Ends every running download's worker and waits for their threads, within three seconds.
    void shutdown();

private:
    struct Registered
    {
        std::shared_ptr<Downloader> d;
        quint64 run = 0;    // the run that owns the entry and alone removes it; 0 while queued
        bool ended = false; // that run's `start` has returned
    };

    // Starts `d` now, or queues it when enough downloads run.
    void start_or_queue(const std::shared_ptr<Downloader> &d);
    // Starts a run of `d` on a thread of its own; the run owns `url`'s entry from now on.
    void start_run(const std::shared_ptr<Downloader> &d);
    void register_entry(const std::shared_ptr<Downloader> &d, quint64 run);
    // Any thread.
    void remove_downloader(const QString &url, quint64 run);
    // Shows `status` in `url`'s row, which stops running.
    void ended_row(const QString &url, QLatin1String status);

    TaskTable *tree_;
    GuiThread gui_;
    Reports reports_;
    FileClaims claims_;
    mutable std::mutex registry_mutex_;
    QHash<QString, Registered> downloaders_;
    quint64 last_run_ = 0;
    // Used on the GUI thread only.
    std::deque<std::shared_ptr<Downloader>> queue_;
    int running_runs_ = 0;
    std::atomic<int> running_threads_ = 0;
};

} // namespace tessel
