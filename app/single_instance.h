#pragma once

#include "outcome.h"

#include <QList>
#include <QLockFile>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace tessel {

// One window per user. The first start holds a lock in the settings folder and serves later
// starts over a server only this user can reach; a later start hands over its arguments and
// ends, and the first one's window comes to the front. So the settings, the history and the
// file claims have one writer.
class SingleInstance final
{
    Q_DISABLE_COPY_MOVE(SingleInstance)

public:
    // Takes the lock, or finds that another start holds it. Needs the settings loaded and an
    // application object.
    SingleInstance();
    ~SingleInstance();

    bool is_first() const { return server_ != nullptr; }

    // A later start: hands `arguments` to the first one and waits, within 20 seconds, for it to
    // take them. The failure completes "tessel runs already, but ".
    Outcome<void> hand_over(const QStringList &arguments) const;

    // The first start: `handler` takes the arguments of each later start, those that came
    // before it was set (while the window was being built) first.
    void serve_later_starts(std::function<void(const QStringList &)> handler);

private:
    void listen();
    // Takes the arguments of a later start connected on `socket`, or lets it go.
    void serve(QLocalSocket *socket);
    void later_start(const QStringList &arguments);

    QLockFile lock_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void(const QStringList &)> handler_;
    QList<QStringList> waiting_;
    int connections_ = 0;
    QByteArray secret_;
};

} // namespace tessel
