#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>

namespace tessel {

// The one way background threads touch widgets: the work runs on the thread of a context
// object, the GUI thread, while the asking thread waits for it.
class GuiThread final
{
    Q_DISABLE_COPY_MOVE(GuiThread)

public:
    explicit GuiThread(QObject *context) : context_(context) {}

    // Runs `work` on the context's thread and returns once it is done; directly when called
    // there. Returns false without running it once closed, so no thread blocks on a GUI
    // that is going away.
    bool run(const std::function<void()> &work) const;

    void close() { closed_ = true; }

private:
    QPointer<QObject> context_;
    std::atomic<bool> closed_ = false;
};

// On the GUI thread, while the window closes: waits until `done` holds, taking meanwhile the
// requests of threads that wait for the GUI thread. `force` runs once, at half of `limit_ms`.
// False when `done` still does not hold after `limit_ms`.
bool wait_while_closing(const std::function<bool()> &done, const std::function<void()> &force,
                        int limit_ms = 3000);

} // namespace tessel
