#pragma once

#include "engine_options.h"
#include "outcome.h"
#include "run_update.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tessel {

class WorkerProcess;

// What Downloads drives of one address's download: its runs, one at a time or, for a failed
// one tried again, overlapping.
class Run
{
    Q_DISABLE_COPY_MOVE(Run)

public:
    // Writes what the run's engine lines leave into the URL's row (see RunUpdates). Called on
    // the run's thread.
    using Show = std::function<void(const QString &url, const RunUpdate &update)>;

    Run(QString url, std::shared_ptr<const EngineOptions> opts)
        : url(std::move(url)), opts(std::move(opts)), items(playlist_items(*this->opts))
    {
    }
    virtual ~Run() = default;

    // Runs the download to its end on the calling thread, with the started `spare` worker when
    // given, else a worker of its own: the known problems seen so far, or why the worker could
    // not be started.
    virtual Outcome<QStringList> start(std::unique_ptr<WorkerProcess> spare) = 0;
    // Ends the running worker and any started from now on; `force` kills outright.
    virtual void stop(bool force = false) = 0;
    // Whether `stop` was called.
    virtual bool stopped() const = 0;
    // Whether the last result line said the engine succeeded.
    virtual bool succeeded() const = 0;
    // Where the run's last message left it; nothing until a message came.
    virtual std::optional<TaskState> last_state() const = 0;
    // The folder the download saves into.
    QString folder() const { return save_folder(*opts); }

    const QString url;
    // What the engine is asked, shared by the addresses of one press.
    const std::shared_ptr<const EngineOptions> opts;
    // The places of the playlist's videos it is asked for; none for the whole playlist.
    const QList<int> items;
};

} // namespace tessel
