#include "downloader.h"

#include "console.h"
#include "file_claims.h"
#include "worker_process.h"
#include "worker_protocol.h"

namespace tessel {
namespace {

void print_liveness(WorkerProcess &worker)
{
    print_line(worker.is_alive() ? QStringLiteral("ffffff True") : QStringLiteral("ffffff False"));
}

// The "opts:" line of `opts`: made once for all the addresses of a press, which share them.
QString options_line(const std::shared_ptr<const EngineOptions> &opts)
{
    static std::mutex mutex;
    static std::shared_ptr<const EngineOptions> last;
    static QString line;
    const std::lock_guard lock(mutex);
    // Compares pointers, not contents. Holding `last` keeps those options alive, so a new object
    // can't turn up at the same address and match by mistake.
    if (opts != last) {
        line = QStringLiteral("opts: ") + render_engine_options(*opts);
        last = opts;
    }
    return line;
}

} // namespace

Downloader::Downloader(Show show, QString url_, std::shared_ptr<const EngineOptions> opts_)
    : Run(std::move(url_), std::move(opts_)), show_(std::move(show))
{
    print_line(options_line(opts));
}

Outcome<QStringList> Downloader::start(std::unique_ptr<WorkerProcess> spare)
{
    std::unique_ptr<WorkerProcess> worker = std::move(spare);
    if (worker) {
        FileClaims::begin(worker->pid(), url);
        worker->hand_over(url, *opts);
    } else {
        worker = std::make_unique<WorkerProcess>();
        if (const Outcome<void> started = worker->start(url, *opts); !started)
            return Failure{started.reason()};
        // Its engine has yet to load and to reach a video.
        FileClaims::begin(worker->pid(), url);
    }
    if (!track(worker.get()))
        worker->kill();
    print_line(QStringLiteral("11111111111111111"));
    print_liveness(*worker);
    std_info(*worker);
    print_line(QStringLiteral("22222222222222222"));
    print_liveness(*worker);
    worker->wait_for_end();
    untrack(worker.get());
    FileClaims::release(worker->pid());
    print_line(QStringLiteral("33333333333333333"));
    print_liveness(*worker);
    return errors();
}

void Downloader::std_info(WorkerProcess &pipe)
{
    // Each show waits for the GUI thread; one per message would hold a flood back. A flood
    // that never pauses is still shown every so many messages.
    constexpr qsizetype most_unshown_lines = 1000;
    RunUpdates unshown([this](const RunUpdate &update) { show_(url, update); });
    for (;;) {
        const bool ended = !pipe.is_alive();
        const std::optional<QString> line = pipe.take_message();
        if (!line || unshown.waiting() >= most_unshown_lines)
            unshown.flush();
        if (!line) {
            if (ended) {
                print_line(QStringLiteral("====== break"));
                return;
            }
            pipe.wait_for_more();
            continue;
        }
        if (line->isEmpty())
            continue;
        const LineRecord info = parse_line(*line);
        parse_error(*line);
        unshown.add(*line, info);
    }
}

LineRecord Downloader::parse_line(const QString &line)
{
    print_line(QStringLiteral("parsing  ") + line);
    LineRecord record = tessel::parse_line(line);
    const std::lock_guard lock(mutex_);
    // Whatever the engine and its ffmpeg say until the stream ends, the row reads "Live".
    live_ = live_ || is_live_line(line);
    if (live_ && record.state == TaskState::engine)
        record.status = status::live;
    last_state_ = record.state;
    if (const std::optional<RunResult> result = result_of_line(line))
        succeeded_ = *result == RunResult::succeeded;
    return record;
}

void Downloader::parse_error(const QString &line)
{
    const std::lock_guard lock(mutex_);
    tessel::parse_error(line, errors_);
}

std::optional<TaskState> Downloader::last_state() const
{
    const std::lock_guard lock(mutex_);
    return last_state_;
}

bool Downloader::succeeded() const
{
    const std::lock_guard lock(mutex_);
    return succeeded_;
}

QStringList Downloader::errors() const
{
    const std::lock_guard lock(mutex_);
    return errors_;
}

void Downloader::stop(bool force)
{
    const std::lock_guard lock(mutex_);
    // A live stream has no end of its own: stopped once, it ends as it would, the file whole.
    if (live_ && !force && !finishing_) {
        finishing_ = true;
        bool asked = !workers_.isEmpty();
        for (const WorkerProcess *worker : std::as_const(workers_))
            asked = worker->finish_live_stream() && asked;
        if (asked)
            return;
    }
    stopped_ = true;
    for (const WorkerProcess *worker : std::as_const(workers_))
        worker->end(force);
}

bool Downloader::stopped() const
{
    const std::lock_guard lock(mutex_);
    return stopped_;
}

bool Downloader::track(const WorkerProcess *worker)
{
    const std::lock_guard lock(mutex_);
    // Listed even after a stop, so that a later forced one still reaches it.
    workers_.append(worker);
    return !stopped_;
}

void Downloader::untrack(const WorkerProcess *worker)
{
    const std::lock_guard lock(mutex_);
    workers_.removeOne(worker);
}

} // namespace tessel
