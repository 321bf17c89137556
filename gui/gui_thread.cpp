#include "gui_thread.h"

#include <QThread>

#include <future>
#include <memory>

namespace tessel {

bool GuiThread::run(const std::function<void()> &work) const
{
    QObject *context = context_.data();
    if (closed_ || !context)
        return false;
    if (context->thread() == QThread::currentThread()) {
        work();
        return true;
    }
    // A request that Qt drops unrun (its context destroyed first) breaks the promise and so
    // still wakes the waiting thread.
    auto done = std::make_shared<std::promise<bool>>();
    std::future<bool> ran = done->get_future();
    QMetaObject::invokeMethod(
        context,
        [this, &work, done] {
            const bool open = !closed_;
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

} // namespace tessel
