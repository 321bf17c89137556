#include "downloads.h"

#include "console.h"
#include "downloader.h"
#include "file_claims.h"
#include "retries.h"
#include "settings.h"
#include "worker_process.h"

#include <QSet>
#include <QThread>

namespace tessel {

std::shared_ptr<Run> Downloads::engine_run(Run::Show show, const QString &url,
                                           const std::shared_ptr<const EngineOptions> &opts)
{
    return std::make_shared<Downloader>(std::move(show), url, opts);
}

Downloads::Downloads(QObject *gui, const QString &history_path, Reports reports, MakeRun make_run)
    : gui_(gui), reports_(std::move(reports)), make_run_(std::move(make_run)),
      history_writer_(history_path)
{
    save_timer_.setSingleShot(true);
    save_timer_.setInterval(500);
    QObject::connect(&save_timer_, &QTimer::timeout, gui, [this] { save_history_now(); });
    // A long history costs the window's start nothing: it is parsed meanwhile, and its rows
    // come in one insertion once the event loop runs.
    history_reading_ = std::async(std::launch::async, [this, history_path] {
        Outcome<QList<HistoryRow>> history = load_history(history_path);
        QMetaObject::invokeMethod(
            &save_timer_, [this] { restore_history(); }, Qt::QueuedConnection);
        return history;
    });
}

Downloads::~Downloads()
{
    if (shutdown())
        return;
    // The runs' threads use this: wait for them, however long they take. The GUI thread is
    // closed to them, so they end once their workers do.
    while (running_threads_ != 0)
        QThread::msleep(10);
}

void Downloads::set_limit(int limit)
{
    queue_.set_limit(limit);
    start_queued();
}

QStringList Downloads::download(const QStringList &urls, const EngineOptions &opts)
{
    return start_downloads(urls, opts, WantedVideos::all);
}

void Downloads::resume(const QString &url, int place, const EngineOptions &opts)
{
    const WantedVideos which = place > 0 ? WantedVideos::one : WantedVideos::unfinished;
    const int row = records_.row_of(url);
    bool runs = false;
    {
        const std::lock_guard lock(jobs_mutex_);
        const auto job = jobs_.constFind(url);
        runs = job != jobs_.cend() && !job->ended;
    }
    if (row >= 0 && runs) {
        records_.want_videos(row, which, place);
        save_history_soon();
        return;
    }
    start_downloads({url}, opts, which, place);
}

std::shared_ptr<Run> Downloads::new_run(const QString &url,
                                        const std::shared_ptr<const EngineOptions> &opts)
{
    return make_run_([this](const QString &url, const RunUpdate &update) { show(url, update); },
                     url, opts);
}

QStringList Downloads::start_downloads(const QStringList &urls, const EngineOptions &opts,
                                       WantedVideos which, int place)
{
    QStringList duplicates;
    QList<std::shared_ptr<Run>> accepted;
    QSet<QString> pressed;
    const auto shared_opts = std::make_shared<const EngineOptions>(opts);
    for (const QString &url : urls) {
        std::shared_ptr<Run> d;
        {
            const std::lock_guard lock(jobs_mutex_);
            const auto job = jobs_.constFind(url);
            // A run that has not ended keeps its address, whatever its status: two runs of
            // one address would write one file. A failed run may go again once it has ended.
            if (pressed.contains(url) ||
                (job != jobs_.cend() &&
                 (!job->ended || job->d->last_state() != TaskState::engine_error))) {
                duplicates << url;
                continue;
            }
            if (job != jobs_.cend())
                d = job->d;
        }
        pressed.insert(url);
        if (!d)
            d = new_run(url, shared_opts);
        if (const int row = records_.row_of(url); row >= 0)
            records_.want_videos(row, which, place);
        accepted << d;
    }
    // Every address has its row at once, in the order pasted, whether it starts or waits: in
    // one insertion.
    QStringList pressed_urls;
    for (const std::shared_ptr<Run> &d : std::as_const(accepted))
        pressed_urls << d->url;
    records_.add_rows(pressed_urls, save_folder(opts));
    for (const std::shared_ptr<Run> &d : std::as_const(accepted))
        start_or_queue(d);
    reports_.changed();
    save_history_soon();
    return duplicates;
}

void Downloads::show(const QString &url, const RunUpdate &update)
{
    gui_.run([&] {
        const std::shared_ptr<Run> d = run_of(url);
        const int row = records_.row_of(url);
        if (!d || row < 0)
            return;
        const int rows = records_.size();
        if (records_.show(row, update, d->items))
            skip_video(url);
        // A new row is kept at once, not only when its run ends; so are a playlist's videos.
        if (records_.size() != rows || update.step)
            save_history_soon();
    });
}

void Downloads::skip_video(const QString &url)
{
    std::shared_ptr<Run> d;
    {
        const std::lock_guard lock(jobs_mutex_);
        if (const auto job = jobs_.find(url); job != jobs_.end() && job->skip_video())
            d = job->d;
    }
    if (d)
        d->stop();
}

void Downloads::start_or_queue(const std::shared_ptr<Run> &d)
{
    if (queue_.admit(d)) {
        start_run(d);
        return;
    }
    begin_job(d, 0);
    if (const int row = records_.row_of(d->url); row >= 0)
        records_.set_state(row, TaskState::queued);
}

void Downloads::start_queued()
{
    while (const std::shared_ptr<Run> d = queue_.next())
        start_run(d);
}

bool Downloads::start_run(std::shared_ptr<Run> d, bool anew)
{
    // Only a playlist that goes on keeps the files of its earlier runs.
    if (!anew)
        FileClaims::forget(d->url);
    if (const int row = records_.row_of(d->url); row >= 0 && !records_.at(row).videos.isEmpty()) {
        EngineOptions asked = with_playlist_items(*d->opts, records_.at(row).places_to_ask());
        if (anew || d->stopped() || asked != *d->opts)
            d = new_run(d->url, std::make_shared<const EngineOptions>(std::move(asked)));
    }
    const quint64 run = ++last_run_;
    begin_job(d, run);
    // The folder this run saves into, for "Open Folder", and a log of its own.
    if (const int row = records_.row_of(d->url); row >= 0)
        records_.begin_run(row, d->folder());
    if (start_on_spare(d, run))
        return true;
    ++running_threads_;
    // A QThread, not a bare one: on Windows a process is only read safely from a thread that
    // Qt made, with an event dispatcher.
    QThread *thread = QThread::create([this, d, run] {
        drive(d, run);
        --running_threads_;
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    if (!thread->isRunning() && !thread->isFinished()) {
        // Out of threads: this download fails, the others go on.
        delete thread;
        queue_.release();
        --running_threads_;
        print_line(QStringLiteral("cannot start a thread for %1").arg(d->url), Stream::err);
        end_job(d->url, run);
        ended_row(*d, TaskState::failed);
        return false;
    }
    return true;
}

bool Downloads::start_on_spare(const std::shared_ptr<Run> &d, quint64 run)
{
    if (!spare_ || spare_->folder() != d->folder() || spare_->engine() != settings::engine() ||
        !fits_engine_config(d->url))
        return false;
    // Used or not, a spare serves one press.
    const std::unique_ptr<SpareWorker> spare = std::move(spare_);
    return spare->hand_over([this, d, run](std::unique_ptr<WorkerProcess> worker) {
        drive(d, run, std::move(worker));
    });
}

void Downloads::keep_spare(const QString &folder, const QString &engine)
{
    if (closed_ || (spare_ && spare_->folder() == folder && spare_->engine() == engine))
        return;
    spare_.reset();
    if (folder.isEmpty())
        return;
    ++running_threads_;
    spare_ = std::make_unique<SpareWorker>(folder, engine, [this] { --running_threads_; });
}

void Downloads::begin_job(const std::shared_ptr<Run> &d, quint64 run)
{
    {
        const std::lock_guard lock(jobs_mutex_);
        // What carries over from the address's run before stays with its job.
        Job &job = jobs_[d->url];
        job.d = d;
        job.run = run;
        job.ended = false;
    }
    if (const int row = records_.row_of(d->url); row >= 0)
        records_.set_running(row, true);
}

void Downloads::drive(const std::shared_ptr<Run> &d, quint64 run,
                      std::unique_ptr<WorkerProcess> spare)
{
    RunEnd end{d->url, {}, false, false};
    // A worker that cannot claim its file might write one that another download writes.
    QString refusal = claims_.problem();
    if (refusal.isEmpty()) {
        if (Outcome<QStringList> ran = d->start(std::move(spare)))
            end.errors = *std::move(ran);
        else
            refusal = ran.reason();
    }
    // No worker ran: say why, and free the URL for another try.
    if (!refusal.isEmpty()) {
        end.errors = QStringList{refusal};
        print_line(refusal, Stream::err);
    }
    {
        const std::lock_guard lock(jobs_mutex_);
        if (const auto job = jobs_.find(d->url); job != jobs_.end() && job->run == run)
            job->ended = true;
    }
    end.stopped = d->stopped();
    end.succeeded = d->succeeded();
    gui_.run([this, &end, &d] {
        const bool goes_on = end_row(d, end);
        // The place is free before anyone is told: a failure box waits for the user.
        queue_.release();
        start_queued();
        if (!goes_on)
            reports_.ended(end);
    });
    end_job(d->url, run);
    gui_.run([this, &d] {
        // A later run of the address may have started meanwhile.
        if (const int row = records_.row_of(d->url); row >= 0)
            records_.set_running(row, run_of(d->url) != nullptr);
        reports_.changed();
        save_history_soon();
    });
}

bool Downloads::end_row(const std::shared_ptr<Run> &d, RunEnd &end)
{
    Job::Ending ending{false, end.errors};
    {
        const std::lock_guard lock(jobs_mutex_);
        if (const auto job = jobs_.find(d->url); job != jobs_.end())
            ending = job->take_ending(end.errors);
    }
    end.errors = ending.errors;
    const int row = records_.row_of(d->url);
    if (row < 0)
        return false;
    // Without a playlist this time, the address holds one video now (asked for it alone, say).
    if (const TaskRecord &record = records_.at(row);
        !record.videos.isEmpty() && !record.position.begun && d->succeeded() && !d->stopped())
        records_.drop_videos(row);
    if (records_.at(row).videos.isEmpty()) {
        if (end.stopped)
            records_.set_state(row, TaskState::stopped);
        // A worker that could not start, or ended without a word, failed.
        else if (!d->last_state())
            records_.set_state(row, TaskState::failed);
        else if (!end.succeeded && try_again(d, row))
            return true;
        return false;
    }
    // Ended to go on without a video, the playlist was not stopped; a stop that came while it
    // ended counts.
    end.stopped = d->stopped() && !ending.skipped;
    // It takes its place on to the videos left.
    if (records_.end_playlist_run(row, end.stopped)) {
        queue_.hold();
        if (start_run(d, true)) {
            const std::lock_guard lock(jobs_mutex_);
            if (const auto job = jobs_.find(d->url); job != jobs_.end())
                job->carried_errors = end.errors;
            return true;
        }
    }
    const TaskState outcome = playlist_outcome(records_.at(row));
    end.succeeded = outcome == TaskState::succeeded;
    // Left out by the user, the videos that did not come are no failure to report.
    end.stopped = outcome == TaskState::stopped;
    return false;
}

bool Downloads::try_again(const std::shared_ptr<Run> &d, int row)
{
    if (!is_passing_failure(records_.at(row).log.failure()))
        return false;
    const int allowed = settings::retries();
    std::shared_ptr<Run> next;
    int tries = 0;
    {
        const std::lock_guard lock(jobs_mutex_);
        const auto job = jobs_.find(d->url);
        if (job == jobs_.end() || job->tries >= allowed)
            return false;
        tries = ++job->tries;
        // The next run owns the job as it waits: the one that ended leaves it be.
        next = new_run(d->url, d->opts);
        job->d = next;
        job->run = 0;
        job->ended = false;
    }
    const QString url = d->url;
    auto &wait = waits_[url];
    wait = std::make_unique<QTimer>();
    wait->setInterval(1000);
    QObject::connect(
        wait.get(), &QTimer::timeout, wait.get(),
        [this, url, next, tries, allowed, left = retry_pause_seconds(tries)]() mutable {
            const int row = records_.row_of(url);
            if (--left > 0 && row >= 0) {
                records_.show_waiting(row, retrying_text(tries, allowed, left));
                return;
            }
            end_wait(url);
            start_or_queue(next);
            reports_.changed();
        });
    wait->start();
    records_.show_waiting(row, retrying_text(tries, allowed, retry_pause_seconds(tries)));
    return true;
}

bool Downloads::end_wait(const QString &url)
{
    const auto wait = waits_.find(url);
    if (wait == waits_.end())
        return false;
    // It may be the countdown's own timeout that ends it.
    wait->second.release()->deleteLater();
    waits_.erase(wait);
    return true;
}

void Downloads::stop_video(const QString &url, int place)
{
    const int row = records_.row_of(url);
    if (row < 0)
        return;
    const bool downloading = records_.stop_video(row, place);
    save_history_soon();
    if (records_.at(row).wanted_places().isEmpty())
        stop(url);
    else if (downloading)
        skip_video(url);
}

bool Downloads::remove_video(const QString &url, int place)
{
    const int row = records_.row_of(url);
    if (row < 0 || !records_.remove_video(row, place))
        return false;
    save_history_soon();
    const TaskRecord &record = records_.at(row);
    if (record.videos.isEmpty() && !record.running)
        records_.remove(url);
    else if (record.running && record.wanted_places().isEmpty())
        stop(url);
    return true;
}

void Downloads::stop(const QString &url)
{
    {
        const std::lock_guard lock(jobs_mutex_);
        if (const auto job = jobs_.find(url); job != jobs_.end())
            job->stop();
    }
    // A run that waits to try again, or in the queue, never started: its job ends here.
    std::shared_ptr<Run> d = run_of(url);
    if (!(d && end_wait(url)))
        d = queue_.take_waiting(url);
    if (d) {
        end_job(url, 0);
        ended_row(*d, TaskState::stopped);
        reports_.changed();
        return;
    }
    // A terminated worker takes its engine's whole process group with it at once.
    if (const std::shared_ptr<Run> running = run_of(url))
        running->stop();
}

bool Downloads::remove(const QString &url)
{
    if (!records_.remove(url))
        return false;
    save_history_soon();
    return true;
}

void Downloads::remove_finished()
{
    records_.remove_finished();
    save_history_soon();
}

void Downloads::ended_row(const Run &d, TaskState state)
{
    const int row = records_.row_of(d.url);
    if (row < 0)
        return;
    records_.set_state(row, state);
    records_.set_running(row, false);
    save_history_soon();
}

void Downloads::end_job(const QString &url, quint64 run)
{
    const std::lock_guard lock(jobs_mutex_);
    // A later run of the same address owns the job now.
    if (const auto job = jobs_.find(url); job != jobs_.end() && job->run == run) {
        jobs_.erase(job);
        print_line(QStringLiteral("xxxxx pop  ") + url);
    }
}

std::shared_ptr<Run> Downloads::run_of(const QString &url) const
{
    const std::lock_guard lock(jobs_mutex_);
    return jobs_.value(url).d;
}

qsizetype Downloads::count() const
{
    const std::lock_guard lock(jobs_mutex_);
    return jobs_.size();
}

void Downloads::save_history_soon()
{
    if (!save_timer_.isActive())
        save_timer_.start();
}

void Downloads::save_history_now()
{
    save_timer_.stop();
    // Until the file's rows are in, a save would write the history without them; the
    // restoring saves what changed meanwhile.
    if (history_restored_)
        history_writer_.save(records_.history_rows());
}

void Downloads::restore_history()
{
    if (history_restored_)
        return;
    const Outcome<QList<HistoryRow>> history = history_reading_.get();
    history_restored_ = true;
    const bool changed_meanwhile = records_.size() > 0;
    records_.restore(history.value_or({}));
    if (changed_meanwhile)
        save_history_soon();
    if (!history && reports_.history_problem)
        reports_.history_problem(history.reason());
}

bool Downloads::shutdown()
{
    bool had_runs = false;
    {
        const std::lock_guard lock(jobs_mutex_);
        had_runs = !jobs_.isEmpty();
    }
    // A window that closes opens no box.
    reports_.history_problem = {};
    restore_history();
    queue_.clear();
    waits_.clear();
    closed_ = true;
    spare_.reset();
    gui_.close();
    const auto stop_all = [this](bool force) {
        const std::lock_guard lock(jobs_mutex_);
        for (const Job &job : std::as_const(jobs_))
            job.d->stop(force);
    };
    stop_all(false);
    const bool stopped =
        wait_while_closing([this] { return running_threads_ == 0; }, [&] { stop_all(true); });
    // A long history that nothing changed costs the close nothing; rows of runs are saved as
    // they stand, their progress with them.
    if (had_runs || save_timer_.isActive())
        save_history_now();
    history_writer_.wait();
    if (!stopped)
        print_line(QStringLiteral("downloads did not stop in time"), Stream::err);
    return stopped;
}

} // namespace tessel
