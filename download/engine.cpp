#include "engine.h"

#include "console.h"
#include "file_claims.h"
#include "line_cutter.h"
#include "quoted.h"
#include "tools.h"

#include <QCoreApplication>
#include <QDir>

#include <atomic>
#include <csignal>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace tessel {
namespace {

// The process group of the running engine, for the thread that waits for termination.
std::atomic<pid_t> engine_group = 0;

sigset_t ending_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&set, signal);
    return set;
}

// The engine leads a process group of its own, so ending it also ends what it started,
// and it is killed when its worker dies, however the worker dies.
void prepare_engine_child(pid_t worker)
{
    // The worker holds these back for its waiting thread; the engine takes them as usual.
    const sigset_t ending = ending_signals();
    ::pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != worker)
        ::_exit(127);
}

} // namespace

Engine::Engine(EngineOptions opts) : opts_(std::move(opts)) {}

Engine::~Engine()
{
    close();
}

int Engine::download(const QStringList &urls)
{
    const QString program = find_engine();
    if (program.isEmpty()) {
        print_line(QStringLiteral("ERROR: the download engine yt-dlp was found neither beside "
                                  "tessel nor on the search path"),
                   Stream::err);
        return 1;
    }
    return run(program, urls);
}

int Engine::run(const QString &program, const QStringList &urls)
{
    // The options travel on standard input: a proxy address can hold a password.
    process_.setProgram(program);
    process_.setArguments(
        QStringList{"--ignore-config", "--config-locations", "-", "--encoding", "utf-8", "--"} +
        urls);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // The engine saves into its working folder: the folder exactly as chosen.
    const QString folder = save_folder(opts_);
    if (!folder.isEmpty()) {
        if (!QDir().mkpath(folder)) {
            print_line(QStringLiteral("ERROR: cannot create the save folder ") + quoted(folder),
                       Stream::err);
            return 1;
        }
        process_.setWorkingDirectory(folder);
    }
    const pid_t worker = ::getpid();
    process_.setChildProcessModifier([worker] { prepare_engine_child(worker); });
    process_.start();
    if (!process_.waitForStarted(-1)) {
        print_line(QStringLiteral("ERROR: cannot start the download engine %1: %2")
                       .arg(quoted(program), process_.errorString()),
                   Stream::err);
        return 1;
    }
    engine_group = pid_t(process_.processId());
    QByteArray config = engine_config(opts_);
    if (const QString claim =
            file_claim_option(QCoreApplication::applicationFilePath(), ::getpid());
        !claim.isEmpty())
        config += claim.toUtf8() + '\n';
    process_.write(config);
    process_.closeWriteChannel();

    // The engine's own error lines can quote the proxy address, password and all.
    const QStringList secrets =
        proxy_secrets(QString::fromStdString(opts_.value("proxy", std::string())));
    LineCutter cutter;
    const auto write_piece = [&secrets](QByteArrayView piece) {
        if (!piece.isEmpty())
            write_text(without_secrets(QString::fromUtf8(piece), secrets));
    };
    read_to_end(process_, cutter, write_piece);
    write_piece(cutter.tail());
    engine_group = 0;

    if (process_.exitStatus() == QProcess::CrashExit) {
        print_line(QStringLiteral("ERROR: the download engine stopped unexpectedly"), Stream::err);
        return 1;
    }
    return process_.exitCode();
}

void Engine::close()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    ::kill(-pid_t(process_.processId()), SIGKILL);
    engine_group = 0;
    process_.waitForFinished(-1);
}

void end_engine_on_termination()
{
    // A thread that waits for the signals, rather than a handler: it acts at once, whatever
    // call the rest of the worker is blocked in, and may do more than a handler could.
    const sigset_t ending = ending_signals();
    ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    std::thread([ending] {
        int signal = 0;
        while (::sigwait(&ending, &signal) != 0) {
        }
        if (const pid_t group = engine_group; group > 0)
            ::kill(-group, SIGKILL);
        ::_exit(128 + signal);
    }).detach();
}

} // namespace tessel
