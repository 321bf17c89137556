/*
 * Hands work to the context object's thread and blocks the asking thread until the work has run or
 * cannot run any more. Queued work needs that thread's event loop, so the closing wait keeps
 * processing events; otherwise it and a thread blocked in `run` could wait for each other.
 */
#include "gui_thread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <future>
#include <memory>
#include <thread>

namespace tessel {

bool GuiThread::run(const std::function<void()> &work) const
{
    QObject *context = state_->context.data();
    if (state_->closed || !context)
        return false;
    // Queued to itself, the thread would block before its event loop could reach the request.
    if (context->thread() == QThread::currentThread()) {
        work();
        return true;
    }
    // A request that Qt drops unrun (its context destroyed first) breaks the promise and so
    // still wakes the waiting thread: the request alone holds the promise.
    auto done = std::make_shared<std::promise<bool>>();
    std::future<bool> ran = done->get_future();
    // `work` can be captured by reference because the caller stays blocked until the request has
    // run or been dropped.
    QMetaObject::invokeMethod(
        context,
        [state = state_, &work, done = std::move(done)] {
            const bool open = !state->closed;
            if (open)
                work();
            done->set_value(open);
        },
        Qt::QueuedConnection);
    try {
        return ran.get();
    } catch (const std::future_error &) {
        return false;
    }
}

bool wait_while_closing(const std::function<bool()> &done, const std::function<void()> &force,
                        int limit_ms)
{
    QDeadlineTimer force_at(limit_ms / 2);
    const QDeadlineTimer give_up_at(limit_ms);
    while (!done()) {
        if (give_up_at.hasExpired())
            return false;
        if (force_at.hasExpired()) {
            force();
            // `Forever` does not expire, so `force` is not called again.
            force_at = QDeadlineTimer::Forever;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace tessel
