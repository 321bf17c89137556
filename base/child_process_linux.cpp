#include "child_process_platform.h"
#include "console.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace tessel {

namespace platform {

WritesPipe prepare_child(QProcess &process, const ChildProcess::Setup &setup)
{
    // In packet mode each write stays whole, up to a page: a longer one comes in full pages.
    WritesPipe writes;
    if (int ends[2]; setup.writes_apart && setup.merged && ::pipe2(ends, O_CLOEXEC | O_DIRECT) == 0)
        writes = {ends[0], ends[1]};
    const int output = writes.write;
    const pid_t parent = ::getpid();
    const int console = setup.merged ? -1 : console_fd(Stream::err);
    const int parent_death = setup.asked_to_end_with_parent ? SIGTERM : SIGKILL;
    const bool leads_group = setup.leads_group;
    process.setChildProcessModifier([=] {
        // A worker holds the ending signals back for a thread of its own; its children take
        // every signal as usual.
        sigset_t held;
        sigfillset(&held);
        ::pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
        if (console >= 0)
            ::dup2(console, STDERR_FILENO);
        if (output >= 0) {
            ::dup2(output, STDOUT_FILENO);
            ::dup2(output, STDERR_FILENO);
        }
        if (leads_group)
            ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, parent_death);
        // The parent may have died before the line above took effect.
        if (::getppid() != parent)
            ::_exit(127);
    });
    return writes;
}

void close_end(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

void read_writes(int fd, const std::function<bool()> &running, const ChildProcess::WritePart &part)
{
    // A read takes one packet: a page, or what is left of a write. A full page may go on in
    // the next; a write of whole pages runs on into the next write.
    constexpr qsizetype page = PIPE_BUF;
    QByteArray packet(page, Qt::Uninitialized);
    bool begins = true;
    for (;;) {
        pollfd ready = {fd, POLLIN, 0};
        // A child the engine started may keep the pipe open after the engine's end.
        const int polled = ::poll(&ready, 1, running() ? 100 : 0);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0) {
            if (!running())
                break;
            continue;
        }
        const ssize_t got = ::read(fd, packet.data(), size_t(page));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        const bool ends = got < page;
        part(QByteArrayView(packet.constData(), got), begins, ends);
        begins = ends;
    }
    if (!begins)
        part({}, false, true);
}

qintptr tie_child(qint64)
{
    // The parent-death signal and the process group, set in the child, are the ties here.
    return 0;
}

void end_child(qint64 pid, qintptr, bool leads_group, bool force)
{
    if (pid > 0)
        ::kill(leads_group ? -pid_t(pid) : pid_t(pid), force ? SIGKILL : SIGTERM);
}

bool ask_child_to_finish(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), SIGUSR1) == 0;
}

void untie_child(qintptr) {}

} // namespace platform

void end_own_process_group(qint64)
{
    ::kill(0, SIGKILL);
    ::_exit(1);
}

} // namespace tessel
