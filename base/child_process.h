#pragma once

#include "line_cutter.h"
#include "outcome.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace tessel {

// Every child of the program is started, read, stopped and reaped here, so that the
// platform's rules hold for all of them: nothing outlives the thread that started it, and no
// child reads the terminal. One thread drives a child; only `end` may come from any thread.
class ChildProcess final
{
    Q_DISABLE_COPY_MOVE(ChildProcess)

public:
    struct Setup
    {
        QString program;
        QStringList arguments;
        // Standard error joins standard output; else it goes to this process's own console.
        bool merged = true;
        // Standard input is a pipe that `write_input` fills; else the null device.
        bool input = false;
        // The child leads a process group: ending it ends whatever it started too.
        bool leads_group = false;
        // When this process dies the child is asked to end, so it can end its own children,
        // instead of being killed.
        bool asked_to_end_with_parent = false;
        // Merged output keeps each of the child's writes apart, for `read_writes_to_end`, so a
        // line break inside one write starts no line of its own (Linux: a pipe in packet mode;
        // Windows: a named pipe in message mode).
        bool writes_apart = false;
        QString working_folder;
    };

    ChildProcess() = default;
    // Kills the child if it still runs.
    ~ChildProcess();

    // Starts the child and waits until it runs.
    Outcome<void> start(const Setup &setup);

    // Writes all of `bytes` to the child's standard input, then closes it unless
    // `more_follows`.
    void write_input(const QByteArray &bytes, bool more_follows = false);

    // Takes what has arrived on standard output, at most `max` bytes (-1: all).
    QByteArray read_output(qint64 max = -1);
    // What has arrived, left in place.
    QByteArray peek_output(qint64 max);
    // Waits until output arrives, the child ends, or `msecs` pass (-1: no limit).
    // False once the child has ended and all it wrote is read.
    bool wait_for_output(int msecs = -1);
    // Feeds everything the child writes to `cutter` as it arrives, until the child has ended
    // and its output is read. Needs no event loop.
    void read_lines_to_end(LineCutter &cutter, const LineCutter::Piece &piece);
    // The same for a child started `writes_apart`: `part` gets its writes one after another,
    // each in one part or more (a write may be of any length), told where a write begins and
    // where it ends; false when this system keeps no writes apart, and nothing was read.
    using WritePart = std::function<void(QByteArrayView bytes, bool begins, bool ends)>;
    bool read_writes_to_end(const WritePart &part);

    // With an event loop, without waiting: starts the child and calls `changed` on
    // `context`'s thread whenever output arrives, once the child has ended, and when it
    // cannot start (see `start_outcome`).
    void start_watched(const Setup &setup, QObject *context, const std::function<void()> &changed);
    // A watched child's start: a failure once it could not start; success while it starts,
    // runs or once it ran.
    Outcome<void> start_outcome() const;

    bool is_running();
    // Whether a watched child is known to have ended, without looking again.
    bool has_ended() const { return process_.state() == QProcess::NotRunning; }
    void wait_for_end();
    // Asks the child to end, kills it when it has not after `grace_ms`, and reaps it.
    void stop(int grace_ms);

    // From any thread: asks the running child (with its group) to end, or with `force` kills it.
    void end(bool force) const;
    // From any thread: asks the running child to finish what it does, as it chooses to (a
    // SIGUSR1 on Linux). False where no signal asks that (Windows): nothing was asked.
    bool ask_to_finish() const;

    // How a child that has ended did: success after exit status 0, else the failure
    // "stopped unexpectedly" or "exit status N".
    Outcome<void> end_outcome() const;
    int exit_code() const { return process_.exitCode(); }
    bool crashed() const { return process_.exitStatus() == QProcess::CrashExit; }

    qint64 pid() const { return pid_; }

private:
    void begin(const Setup &setup);

    void untie();

    QProcess process_;
    // The read end of the output kept in writes, when the child was started so; else -1.
    int writes_ = -1;
    // Read by `end`, which another thread may call while the child starts.
    std::atomic<bool> leads_group_ = false;
    std::atomic<qint64> pid_ = 0;
    std::atomic<qintptr> tie_ = 0;
};

// Kills this process outright together with its process group (Linux), or with every process
// between the process `ancestor` and this one (Windows, which has no groups; the processes
// those started end with their jobs).
[[noreturn]] void end_own_process_group(qint64 ancestor);

} // namespace tessel
