#include "worker_process.h"

#include "cookies_file.h"
#include "message_pipe.h"
#include "worker_protocol.h"

#include <QCoreApplication>

namespace tessel {

WorkerProcess::WorkerProcess(QString program)
    : program_(program.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(program))
{
}

WorkerProcess::~WorkerProcess()
{
    kill();
}

Outcome<void> WorkerProcess::start(const QString &url, const EngineOptions &opts)
{
    if (const Outcome<void> started = launch(); !started)
        return started;
    child_.write_input(encode_worker_arguments(url, opts));
    return {};
}

Outcome<void> WorkerProcess::start_spare(const QString &folder)
{
    if (const Outcome<void> started = launch(); !started)
        return started;
    child_.write_input(encode_spare_request(folder), true);
    return {};
}

void WorkerProcess::hand_over(const QString &url, const EngineOptions &opts)
{
    child_.write_input(encode_worker_arguments(url, opts));
}

Outcome<void> WorkerProcess::launch()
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
    if (const Outcome<void> started = child_.start(setup); !started)
        return Failure{QStringLiteral("cannot start the download worker %1: %2")
                           .arg(program_, started.reason())};
    return {};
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
    remove_cookie_copies_of(child_.pid());
}

void WorkerProcess::kill()
{
    // A terminated worker ends its engine's whole process group before it exits.
    child_.stop(1000);
    if (child_.pid() != 0)
        remove_cookie_copies_of(child_.pid());
}

} // namespace tessel
