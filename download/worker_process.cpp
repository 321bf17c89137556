#include "worker_process.h"

#include "console.h"
#include "message_pipe.h"
#include "worker.h"

#include <QCoreApplication>

#include <csignal>
#include <stdexcept>
#include <sys/prctl.h>
#include <unistd.h>

namespace tessel {

WorkerProcess::WorkerProcess(QString program)
    : program_(program.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(program))
{
}

WorkerProcess::~WorkerProcess()
{
    kill();
}

void WorkerProcess::start(const QString &url, const EngineOptions &opts)
{
    process_.setProgram(program_);
    process_.setArguments({QString::fromLatin1(download_worker_switch)});
    // Standard output is the message pipe.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The worker, and with it its engine, ends when the thread that started it is gone.
    // What it prints besides its messages goes to this process's own console, not into the
    // window's output area.
    const pid_t parent = ::getpid();
    const int console = console_fd(Stream::err);
    process_.setChildProcessModifier([parent, console] {
        ::dup2(console, STDERR_FILENO);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
    });
    process_.start();
    if (!process_.waitForStarted(-1))
        throw std::runtime_error("cannot start the download worker " + program_.toStdString() +
                                 ": " + process_.errorString().toStdString());
    process_.write(encode_worker_arguments(url, opts));
    process_.closeWriteChannel();
    process_.waitForBytesWritten(-1);
}

bool WorkerProcess::is_alive()
{
    if (process_.state() == QProcess::Running)
        process_.waitForFinished(0);
    return process_.state() != QProcess::NotRunning;
}

std::optional<QString> WorkerProcess::take_message()
{
    received_ += process_.readAllStandardOutput();
    return tessel::take_message(received_);
}

bool WorkerProcess::wait_for_more(int msecs)
{
    if (process_.bytesAvailable() > 0)
        return true;
    if (process_.state() == QProcess::NotRunning)
        return false;
    // Returns at the worker's end, also when the worker closed its end of the pipe early.
    return process_.waitForReadyRead(msecs) || process_.state() != QProcess::NotRunning;
}

void WorkerProcess::wait_for_end()
{
    process_.waitForFinished(-1);
}

void WorkerProcess::kill()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // A terminated worker ends its engine's whole process group before it exits.
    process_.terminate();
    if (!process_.waitForFinished(1000)) {
        process_.kill();
        process_.waitForFinished(-1);
    }
}

} // namespace tessel
