#pragma once

#include "file_claims.h"
#include "gui_thread.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QWidget;

namespace tessel {

class Downloader;
class TaskTable;
class TaskView;

// The "Download" tab: the addresses, the save folder, the proxy switch and the task table.
class DownloadFrame final
{
    Q_DISABLE_COPY_MOVE(DownloadFrame)

public:
    struct DownloadRequest
    {
        QStringList urls;
        QString saveto;
        std::optional<QString> proxy;
    };

    explicit DownloadFrame(QTabWidget *nb);
    // Stops the running downloads first.
    ~DownloadFrame();

    // Asks for the save folder, stores it in the settings and shows it.
    void select_folder();

    // Opens a window of its own with a long text; returns at once.
    void msgbox(const QString &title, const QString &message);

    bool is_downloading(const QString &url) const;

    // The inputs of a press of "Download", or nothing when a check failed and the user was told.
    std::optional<DownloadRequest> prepare();

    // Starts one download per accepted address that is not already running or queued; beyond
    // the number of simultaneous downloads, an address waits in order, its row "Queued".
    void download_video();

    // The body of a download's background thread; `run` names the run that owns the URL's
    // registry entry.
    void start_downloader(const std::shared_ptr<Downloader> &d, quint64 run);

    // Ends every running download's worker and waits for their threads, within three seconds.
    void shutdown();

    std::shared_ptr<Downloader> downloader_of(const QString &url) const;

    // Ends that download's worker and engine at once, or takes it out of the queue; its row
    // reads "Stopped" and the URL can be started again.
    void stop_download(const QString &url);

    // Adds addresses to the address box, one per line.
    void add_addresses(const QStringList &urls);

    QLineEdit *path_entry;
    QPlainTextEdit *url_entry;
    QCheckBox *use_proxy;
    TaskTable *tree;
    TaskView *view;

private:
    struct Registered
    {
        std::shared_ptr<Downloader> d;
        quint64 run = 0;    // the run that owns the entry and alone removes it; 0 while queued
        bool ended = false; // that run's `start` has returned
    };

    // On the GUI thread: starts `d` now, or queues it when enough downloads run.
    void start_or_queue(const std::shared_ptr<Downloader> &d);
    // On the GUI thread: starts queued downloads while fewer than the limit run.
    void start_queued();
    // Starts a run of `d` on a thread of its own; the run owns `url`'s entry from now on.
    void start_run(const std::shared_ptr<Downloader> &d);
    void remove_downloader(const QString &url, quint64 run);
    // On the GUI thread: shows a failure, or while a failure box is open adds it to the list
    // the next box shows.
    void report_failure(const QString &text);
    // On the GUI thread: the window title counts the running downloads.
    void update_title();

    QWidget *page_;
    GuiThread gui_;
    FileClaims claims_;
    mutable std::mutex registry_mutex_;
    QHash<QString, Registered> downloaders_;
    quint64 last_run_ = 0;
    // Used on the GUI thread only: the save folder of each download started, the downloads
    // waiting to start, the runs under way, and failures waiting for the open box to close.
    QHash<QString, QString> folders_;
    std::deque<std::shared_ptr<Downloader>> queue_;
    int running_runs_ = 0;
    QStringList unshown_failures_;
    bool failure_box_open_ = false;
    std::atomic<int> running_threads_ = 0;
};

} // namespace tessel
