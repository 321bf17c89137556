#include "worker_process.h"

#include "message_pipe.h"
#include "worker_protocol.h"

#include <QCoreApplication>

#include <stdexcept>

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
    // Standard output is the message pipe; what the worker prints besides its messages goes
    // to this process's own console, not into the window's output area. Asked to end with
    // this process, the worker ends its engine's whole process group first.
    ChildProcess::Setup setup;
    setup.program = program_;
    setup.arguments = QStringList{QString::fromLatin1(download_worker_switch)};
    setup.merged = false;
    setup.input = true;
    setup.asked_to_end_with_parent = true;
    if (const auto error = child_.start(setup))
        throw std::runtime_error("cannot start the download worker " + program_.toStdString() +
                                 ": " + error->toStdString());
    child_.write_input(encode_worker_arguments(url, opts));
}

bool WorkerProcess::is_alive()
{
    return child_.is_running();
}

std::optional<QString> WorkerProcess::take_message()
{
    received_ += child_.read_output();
    return tessel::take_message(received_);
}

bool WorkerProcess::wait_for_more(int msecs)
{
    return child_.wait_for_output(msecs);
}

void WorkerProcess::wait_for_end()
{
    child_.wait_for_end();
}

void WorkerProcess::kill()
{
    // A terminated worker ends its engine's whole process group before it exits.
    child_.stop(1000);
}

} // namespace tessel
