#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

namespace tessel {

// The one way background threads touch widgets: the work runs on the thread of a context
// object, the GUI thread, while the asking thread waits for it. Made on the context's thread
// and copied to the threads that use it; the copies share whether it is closed.
class GuiThread final
{
public:
    explicit GuiThread(QObject *context) : state_(std::make_shared<State>(context)) {}

    // Runs `work` on the context's thread and returns once it is done; directly when called
    // there. Returns false without running it once closed, so no thread blocks on a GUI
    // that is going away.
    bool run(const std::function<void()> &work) const;

    void close() { state_->closed = true; }

private:
    struct State
    {
        explicit State(QObject *context) : context(context) {}

        const QPointer<QObject> context;
        std::atomic<bool> closed = false;
    };
    std::shared_ptr<State> state_;
};

// On the GUI thread, while the window closes: waits until `done` holds, taking meanwhile the
// requests of threads that wait for the GUI thread. `force` runs once, at half of `limit_ms`.
// False when `done` still does not hold after `limit_ms`.
bool wait_while_closing(const std::function<bool()> &done, const std::function<void()> &force,
                        int limit_ms = 3000);

} // namespace tessel
