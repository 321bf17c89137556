#pragma once

#include "child_process.h"
#include "engine_options.h"
#include "outcome.h"

#include <QStringList>

namespace tessel {

// The video download engine: runs yt-dlp with the options and writes each line of its
// output, cut at every carriage return and line feed, as one write on standard output.
class Engine final
{
    Q_DISABLE_COPY_MOVE(Engine)

public:
    explicit Engine(EngineOptions opts);
    ~Engine();

    // Downloads the pages; 0 on success, anything else on failure.
    int download(const QStringList &urls);

    // Ends the engine, and everything it started, if it still runs.
    void close();

private:
    int run(const QString &program, const QStringList &urls);

    EngineOptions opts_;
    ChildProcess child_;
};

// Makes a termination signal end the running engine with everything it started, then the
// process itself, and a closed pipe show as a failed write, not as a silent death (Linux; on
// Windows the engine's job ends it with the worker). Call before any other thread starts.
void end_engine_on_termination();

// Whether the engine `program` may run the file claims on this platform: on Windows, not an
// engine older than `first_safe_windows_engine` or of no known version.
Outcome<void> check_engine(const QString &program);

// Whether the engine can work in the folder `folder` on this platform: on Windows, not in a
// path longer than a working folder may be.
Outcome<void> check_working_folder(const QString &folder);

// The engine whose process group a termination signal ends from now on; 0 for none.
void end_on_termination(qint64 engine_group);

} // namespace tessel
