/*
 * Runs one child at a time through QProcess, with the system's own part left to the platform
 * functions. Both start and start_watched go through begin, which sets up the process and records
 * its pid and tie once it has started. Output is then read by blocking calls or on the changed
 * callback, and stop or the destructor ends and reaps the child. The thread that drives the child
 * alone may touch process_; end and ask_to_finish use only the atomic fields.
 */
#include "child_process.h"

#include "child_process_platform.h"

namespace tessel {

ChildProcess::~ChildProcess()
{
    // Whoever watched hears nothing of the end it did not ask for.
    QObject::disconnect(&process_, nullptr, nullptr, nullptr);
    // Comes before untie, since stop ends the child by its tie.
    stop(0);
    untie();
    platform::close_end(std::exchange(writes_, -1));
}

void ChildProcess::untie()
{
    // The exchange leaves 0 behind, so no later call hands over the same tie again.
    platform::untie_child(tie_.exchange(0));
}

void ChildProcess::begin(const Setup &setup)
{
    process_.setProgram(setup.program);
    process_.setArguments(setup.arguments);
    process_.setProcessChannelMode(setup.merged ? QProcess::MergedChannels
                                                : QProcess::ForwardedErrorChannel);
    // A child reading the terminal could stop or steal its input.
    if (!setup.input)
        process_.setStandardInputFile(QProcess::nullDevice());
    if (!setup.working_folder.isEmpty())
        process_.setWorkingDirectory(setup.working_folder);
    leads_group_ = setup.leads_group;
    // Lets go of what an earlier child of this object left before the new one overwrites it.
    untie();
    platform::close_end(std::exchange(writes_, -1));
    const platform::WritesPipe writes = platform::prepare_child(process_, setup);
    writes_ = writes.read;
    QObject::connect(&process_, &QProcess::started, &process_, [this] {
        pid_ = process_.processId();
        tie_ = platform::tie_child(pid_);
    });
    process_.start();
    // The child has its own copy by now: once it and its children close theirs, reading ends.
    platform::close_end(writes.write);
}

Outcome<void> ChildProcess::start(const Setup &setup)
{
    begin(setup);
    if (!process_.waitForStarted(-1))
        return Failure{process_.errorString()};
    return {};
}

void ChildProcess::start_watched(const Setup &setup, QObject *context,
                                 const std::function<void()> &changed)
{
    // Connected before begin, since a start can fail while start() is still running.
    QObject::connect(&process_, &QProcess::readyRead, context, changed);
    QObject::connect(&process_, &QProcess::finished, context, changed);
    QObject::connect(&process_, &QProcess::errorOccurred, context,
                     [changed](QProcess::ProcessError error) {
                         // The one error that no finished signal follows; a crash is already
                         // reported through finished.
                         if (error == QProcess::FailedToStart)
                             changed();
                     });
    begin(setup);
}

Outcome<void> ChildProcess::start_outcome() const
{
    if (process_.error() == QProcess::FailedToStart && process_.state() == QProcess::NotRunning)
        return Failure{process_.errorString()};
    return {};
}

void ChildProcess::write_input(const QByteArray &bytes, bool more_follows)
{
    process_.write(bytes);
    // Qt closes the channel only once the buffered bytes are out, so closing before the wait loses
    // nothing.
    if (!more_follows)
        process_.closeWriteChannel();
    process_.waitForBytesWritten(-1);
}

QByteArray ChildProcess::read_output(qint64 max)
{
    return max < 0 ? process_.readAll() : process_.read(max);
}

QByteArray ChildProcess::peek_output(qint64 max)
{
    return process_.peek(max);
}

bool ChildProcess::wait_for_output(int msecs)
{
    // Looked at first because waitForReadyRead waits for new bytes and ignores those already
    // buffered. A true result may also mean that the time ran out with the child still running, so
    // the caller can find nothing to read.
    if (process_.bytesAvailable() > 0)
        return true;
    if (process_.state() == QProcess::NotRunning)
        return false;
    // Returns at the child's end, also when the child closed its output early.
    return process_.waitForReadyRead(msecs) || process_.state() != QProcess::NotRunning;
}

void ChildProcess::read_lines_to_end(LineCutter &cutter, const LineCutter::Piece &piece)
{
    for (;;) {
        cutter.feed(process_.readAll(), piece);
        // Both conditions count: a child that has ended may have left output, which the next pass
        // feeds to the cutter.
        if (process_.state() == QProcess::NotRunning && process_.bytesAvailable() == 0)
            return;
        // False at the child's end, and when it closed its output early: then wait for the end.
        if (!process_.waitForReadyRead(-1))
            process_.waitForFinished(-1);
    }
}

bool ChildProcess::read_writes_to_end(const WritePart &part)
{
    if (writes_ < 0)
        return false;
    platform::read_writes(
        writes_, [this] { return is_running(); }, part);
    process_.waitForFinished(-1);
    return true;
}

bool ChildProcess::is_running()
{
    // Without an event loop QProcess notices the end only when asked to wait; zero milliseconds
    // makes it look without blocking.
    if (process_.state() == QProcess::Running)
        process_.waitForFinished(0);
    return process_.state() != QProcess::NotRunning;
}

void ChildProcess::wait_for_end()
{
    process_.waitForFinished(-1);
}

void ChildProcess::stop(int grace_ms)
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // stop(3000) asks, waits up to three seconds and then kills; stop(0) skips the asking and
    // kills at once.
    if (grace_ms > 0) {
        end(false);
        process_.waitForFinished(grace_ms);
    }
    if (process_.state() != QProcess::NotRunning) {
        end(true);
        // Should the tie have failed, the child itself at least.
        process_.kill();
        process_.waitForFinished(-1);
    }
}

void ChildProcess::end(bool force) const
{
    platform::end_child(pid_, tie_, leads_group_, force);
}

bool ChildProcess::ask_to_finish() const
{
    return platform::ask_child_to_finish(pid_);
}

Outcome<void> ChildProcess::end_outcome() const
{
    // Comes first because the exit code means nothing after a crash.
    if (crashed())
        return Failure{QStringLiteral("stopped unexpectedly")};
    if (exit_code() != 0)
        return Failure{QStringLiteral("exit status %1").arg(exit_code())};
    return {};
}

} // namespace tessel
