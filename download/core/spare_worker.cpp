#include "spare_worker.h"

#include "console.h"
#include "worker_process.h"

#include <QThread>

#include <condition_variable>
#include <mutex>

namespace tessel {

struct SpareWorker::Waiting
{
    std::mutex mutex;
    std::condition_variable changed;
    Job job;
    bool dismissed = false;
    bool gone = false;

    // On the spare's thread: waits for a job, or for the dismissal or the worker's end.
    Job wait(WorkerProcess &worker)
    {
        std::unique_lock lock(mutex);
        while (!job && !dismissed) {
            // A worker that ended by itself takes no download.
            if (!changed.wait_for(lock, std::chrono::milliseconds(500),
                                  [this] { return job || dismissed; }) &&
                !worker.is_alive())
                break;
        }
        gone = true;
        return std::move(job);
    }
};

SpareWorker::SpareWorker(QString folder, QString engine, std::function<void()> ended,
                         QString program)
    : folder_(std::move(folder)), engine_(std::move(engine)), waiting_(std::make_shared<Waiting>())
{
    // A QThread, as for every run: on Windows a process is only read safely from a thread
    // that Qt made.
    QThread *thread = QThread::create([waiting = waiting_, folder = folder_, program, ended] {
        auto worker = std::make_unique<WorkerProcess>(program);
        if (const Outcome<void> started = worker->start_spare(folder); !started) {
            print_line(started.reason(), Stream::err);
            worker.reset();
        }
        Job job;
        if (worker) {
            job = waiting->wait(*worker);
        } else {
            const std::lock_guard lock(waiting->mutex);
            waiting->gone = true;
            job = std::move(waiting->job);
        }
        if (job)
            job(worker && worker->is_alive() ? std::move(worker) : nullptr);
        worker.reset();
        ended();
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    if (!thread->isRunning() && !thread->isFinished()) {
        // Out of threads: no spare, and the presses start their own workers.
        delete thread;
        waiting_->gone = true;
        ended();
    }
}

SpareWorker::~SpareWorker()
{
    {
        const std::lock_guard lock(waiting_->mutex);
        waiting_->dismissed = true;
    }
    waiting_->changed.notify_all();
}

bool SpareWorker::hand_over(Job job)
{
    {
        const std::lock_guard lock(waiting_->mutex);
        if (waiting_->gone || waiting_->dismissed || waiting_->job)
            return false;
        waiting_->job = std::move(job);
    }
    waiting_->changed.notify_all();
    return true;
}

} // namespace tessel
