#pragma once

#include "child_process.h"
#include "engine_options.h"
#include "outcome.h"

#include <QStringList>
#include <QTemporaryFile>

#include <functional>
#include <memory>
#include <optional>

namespace tessel {

// The video download engine: runs yt-dlp with the options and writes each line of its
// output, cut at every carriage return and line feed, as one write on standard output.
class Engine final
{
    Q_DISABLE_COPY_MOVE(Engine)

public:
    Engine() = default;
    ~Engine();

    // Starts the engine in `folder`, where it saves, with `urls` on its command line, or with
    // none: then it loads and waits for the address with its options. False, with the reason
    // printed, when it cannot start.
    bool start(const QString &folder, const QStringList &urls = {});
    bool started() const { return started_; }
    // Whether the started engine works in the very folder `folder` names now, not in another
    // that took its path since: a file system mounted on it, or a folder made in place of one
    // moved away.
    bool works_in(const QString &folder) const;

    // Gives the started engine its options, and `url` when it started without one, then
    // relays its output to its end; 0 on success, anything else on failure.
    int download(const EngineOptions &opts, const QString &url = {});

    // Ends the engine, and everything it started, if it still runs.
    void close();

    // Whether the last download failed only as the live stream it was asked to download from
    // its start has no such formats: the engine's line that says so was held back.
    bool refused_live_start() const { return refused_live_start_; }

private:
    // Asks the engine `program` its version beside its own start, which the answer costs.
    void ask_version(const QString &program);
    // The first line of its answer, waited for; empty when it gave none or was not asked.
    QString version();
    // After a failure with `reason` (its "ERROR:" line), the reason again with the engine's
    // age when it is older than `engine_days_fresh` days.
    void tell_age(const QString &reason);

    // `opts` with a copy of the cookies file in its place, and the secrets it holds;
    // nothing, with the reason printed, when the file cannot be read or holds no cookie.
    std::optional<EngineOptions> with_cookies_copy(const EngineOptions &opts, QStringList &secrets);

    QString program_;
    ChildProcess child_;
    bool started_ = false;
    bool refused_live_start_ = false;
    QByteArray folder_identity_;
    bool python_path_holds_plugin_ = false;
    ChildProcess version_probe_;
    std::optional<QString> version_;
    QString deno_;
    // The engine writes the cookies it ends with back into its file: it gets a copy of its
    // own, so the user's file stays as it is, and downloads at once never write it together.
    std::unique_ptr<QTemporaryFile> cookies_copy_;
    // The copy's path in the forms the engine writes it, each with the user's file's.
    QList<std::pair<QString, QString>> shown_as_;
};

// Makes a termination signal end the running engine with everything it started, then the
// process itself, and a closed pipe show as a failed write, not as a silent death (Linux; on
// Windows the engine's job ends it with the worker). Call before any other thread starts.
void end_engine_on_termination();

// Whether the engine `program` may run the file claims on this platform: on Windows, not an
// engine older than `first_safe_windows_engine` or of no known `version`, asked only there.
Outcome<void> check_engine(const QString &program, const std::function<QString()> &version);

// Whether the engine can work in the folder `folder` on this platform: on Windows, not in a
// path longer than a working folder may be.
Outcome<void> check_working_folder(const QString &folder);

// The engine whose process group a termination signal ends from now on; 0 for none. The same
// for the engine asked for its version.
void end_on_termination(qint64 engine_group);
void end_probe_on_termination(qint64 probe_group);

// The file a termination signal removes before the process ends, from now on (Linux); empty
// text for none. On Windows nothing ends the worker but its being killed.
void remove_on_termination(const QString &path);

// What tells the folder `folder` apart from any other that takes its path later: its file
// system and its place there. Empty when the system cannot tell.
QByteArray folder_identity(const QString &folder);

// Puts the Python package `package` first on the module search path of the engines started
// from now on, where an engine of any version finds its plugins, when the engine `program` is a
// script, run by Python: true then on Linux; false for a frozen engine, and on Windows, whose
// engines are all frozen.
bool put_on_python_path(const QString &program, const QString &package);

// Whether the engine looks for a JavaScript runtime in its working folder, the save folder
// where anybody's files land, when not told of one: yt-dlp.exe does, as Windows programs look.
extern const bool engine_seeks_runtimes_in_working_folder;

} // namespace tessel
