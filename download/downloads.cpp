#include "downloads.h"

#include "console.h"
#include "downloader.h"
#include "settings.h"
#include "task_table.h"

#include <QThread>

#include <cstdlib>

namespace tessel {

Downloads::Downloads(TaskTable *tree, QObject *gui, Reports reports)
    : tree_(tree), gui_(gui), reports_(std::move(reports))
{
}

Downloads::~Downloads()
{
    shutdown();
}

QStringList Downloads::download(const QStringList &urls, const QString &saveto,
                                const QString &proxy, const QString &ffmpeg)
{
    QStringList duplicates;
    for (const QString &url : urls) {
        std::shared_ptr<Downloader> d;
        {
            const std::lock_guard lock(registry_mutex_);
            const auto entry = downloaders_.constFind(url);
            // A run that has not ended keeps its address, whatever its status: two runs of
            // one address would write one file. A failed run may go again once it has ended.
            if (entry != downloaders_.cend() &&
                (!entry->ended || entry->d->status() != status::error)) {
                duplicates << url;
                continue;
            }
            if (entry != downloaders_.cend())
                d = entry->d;
        }
        if (!d)
            d = std::make_shared<Downloader>(tree_, url, saveto, proxy, ffmpeg);
        start_or_queue(d);
    }
    reports_.changed();
    return duplicates;
}

void Downloads::start_or_queue(const std::shared_ptr<Downloader> &d)
{
    if (running_runs_ < settings::simultaneous_downloads() && queue_.empty()) {
        start_run(d);
        return;
    }
    register_entry(d, 0);
    queue_.push_back(d);
    tree_->show(d->url, LineRecord{status::queued, {}, {}, {}, {}});
}

void Downloads::start_queued()
{
    while (!queue_.empty() && running_runs_ < settings::simultaneous_downloads()) {
        const std::shared_ptr<Downloader> d = queue_.front();
        queue_.pop_front();
        start_run(d);
    }
}

void Downloads::start_run(const std::shared_ptr<Downloader> &d)
{
    const quint64 run = ++last_run_;
    register_entry(d, run);
    // The folder this run saves into, for "Open Folder", and a log of its own.
    tree_->start_run(d->url, d->folder());
    ++running_runs_;
    ++running_threads_;
    // A QThread, not a bare one: on Windows a process is only read safely from a thread that
    // Qt made, with an event dispatcher.
    QThread *thread = QThread::create([this, d, run] {
        start_downloader(d, run);
        --running_threads_;
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    if (!thread->isRunning() && !thread->isFinished()) {
        // Out of threads: this download fails, the others go on.
        delete thread;
        --running_runs_;
        --running_threads_;
        print_line(QStringLiteral("cannot start a thread for %1").arg(d->url), Stream::err);
        remove_downloader(d->url, run);
        ended_row(d->url, status::failed);
    }
}

void Downloads::register_entry(const std::shared_ptr<Downloader> &d, quint64 run)
{
    {
        const std::lock_guard lock(registry_mutex_);
        downloaders_.insert(d->url, Registered{d, run, false});
    }
    tree_->set_running(d->url, true);
}

void Downloads::start_downloader(const std::shared_ptr<Downloader> &d, quint64 run)
{
    RunEnd end{d->url, {}, false, false};
    // A worker that cannot claim its file might write one that another download writes.
    QString refusal = claims_.problem();
    if (refusal.isEmpty()) {
        try {
            end.errors = d->start();
        } catch (const std::exception &e) {
            refusal = QString::fromUtf8(e.what());
        }
    }
    // No worker ran: say why, and free the URL for another try.
    if (!refusal.isEmpty()) {
        end.errors = QStringList{refusal};
        print_line(refusal, Stream::err);
    }
    {
        const std::lock_guard lock(registry_mutex_);
        if (const auto entry = downloaders_.find(d->url);
            entry != downloaders_.end() && entry->run == run)
            entry->ended = true;
    }
    end.stopped = d->stopped();
    end.succeeded = d->succeeded();
    if (end.stopped)
        tree_->show(d->url, LineRecord{status::stopped, {}, {}, {}, {}});
    // A worker that could not start, or ended without a word, failed.
    else if (d->status() == status::start)
        tree_->show(d->url, LineRecord{status::failed, {}, {}, {}, {}});
    gui_.run([this, &end] {
        // The slot is free before anyone is told: a failure box waits for the user.
        --running_runs_;
        start_queued();
        reports_.ended(end);
    });
    remove_downloader(d->url, run);
    gui_.run([this, &d] {
        // A later run of the address may have started meanwhile.
        tree_->set_running(d->url, downloader_of(d->url) != nullptr);
        reports_.changed();
    });
}

void Downloads::stop(const QString &url)
{
    const auto queued =
        std::find_if(queue_.begin(), queue_.end(), [&url](const auto &d) { return d->url == url; });
    if (queued != queue_.end()) {
        queue_.erase(queued);
        remove_downloader(url, 0);
        ended_row(url, status::stopped);
        reports_.changed();
        return;
    }
    // A terminated worker takes its engine's whole process group with it at once.
    if (const std::shared_ptr<Downloader> d = downloader_of(url))
        d->stop();
}

void Downloads::ended_row(const QString &url, QLatin1String status)
{
    tree_->show(url, LineRecord{status, {}, {}, {}, {}});
    tree_->set_running(url, false);
}

void Downloads::remove_downloader(const QString &url, quint64 run)
{
    const std::lock_guard lock(registry_mutex_);
    // A later run of the same address owns the entry now.
    if (const auto entry = downloaders_.find(url);
        entry != downloaders_.end() && entry->run == run) {
        downloaders_.erase(entry);
        print_line(QStringLiteral("xxxxx pop  ") + url);
    }
}

std::shared_ptr<Downloader> Downloads::downloader_of(const QString &url) const
{
    const std::lock_guard lock(registry_mutex_);
    return downloaders_.value(url).d;
}

qsizetype Downloads::count() const
{
    const std::lock_guard lock(registry_mutex_);
    return downloaders_.size();
}

void Downloads::shutdown()
{
    queue_.clear();
    gui_.close();
    tree_->close();
    const auto stop_all = [this](bool force) {
        const std::lock_guard lock(registry_mutex_);
        for (const Registered &entry : std::as_const(downloaders_))
            entry.d->stop(force);
    };
    stop_all(false);
    if (!wait_while_closing([this] { return running_threads_ == 0; }, [&] { stop_all(true); })) {
        print_line(QStringLiteral("downloads did not stop in time"), Stream::err);
        std::_Exit(EXIT_FAILURE);
    }
}

} // namespace tessel
