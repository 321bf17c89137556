#include "engine.h"

#include "console.h"
#include "line_cutter.h"
#include "quoted.h"
#include "tools.h"

#include <QCoreApplication>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace tessel {
namespace {

// The process group of the running engine, for the termination handler.
volatile std::sig_atomic_t engine_group = 0;

void end_engine_and_exit(int signal)
{
    if (engine_group > 0)
        ::kill(-engine_group, SIGKILL);
    ::_exit(128 + signal);
}

// The engine leads a process group of its own, so ending it also ends what it started,
// and it is killed when its worker dies, however the worker dies.
void prepare_engine_child(pid_t worker)
{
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
    const QString program =
        find_program(QCoreApplication::applicationDirPath(), QStringLiteral("yt-dlp"));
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
    const pid_t worker = ::getpid();
    process_.setChildProcessModifier([worker] { prepare_engine_child(worker); });
    process_.start();
    if (!process_.waitForStarted(-1)) {
        print_line(QStringLiteral("ERROR: cannot start the download engine %1: %2")
                       .arg(quoted(program), process_.errorString()),
                   Stream::err);
        return 1;
    }
    engine_group = std::sig_atomic_t(process_.processId());
    process_.write(engine_config(opts_));
    process_.closeWriteChannel();

    LineCutter cutter;
    const auto write_piece = [](QByteArrayView piece) {
        if (!piece.isEmpty())
            write_text(QString::fromUtf8(piece));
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
    std::signal(SIGTERM, end_engine_and_exit);
    std::signal(SIGINT, end_engine_and_exit);
    std::signal(SIGHUP, end_engine_and_exit);
}

} // namespace tessel
