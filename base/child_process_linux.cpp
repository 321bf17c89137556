#include "child_process_platform.h"
#include "console.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace tessel {

namespace platform {

void prepare_child(QProcess &process, const ChildProcess::Setup &setup)
{
    const pid_t parent = ::getpid();
    const int console = setup.merged ? -1 : console_fd(Stream::err);
    const int parent_death = setup.asked_to_end_with_parent ? SIGTERM : SIGKILL;
    const bool leads_group = setup.leads_group;
    process.setChildProcessModifier([=] {
        // A worker holds the ending signals back for a thread of its own; its children take
        // them as usual.
        sigset_t ending;
        sigemptyset(&ending);
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            sigaddset(&ending, signal);
        ::pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
        if (console >= 0)
            ::dup2(console, STDERR_FILENO);
        if (leads_group)
            ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, parent_death);
        // The parent may have died before the line above took effect.
        if (::getppid() != parent)
            ::_exit(127);
    });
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

void untie_child(qintptr) {}

} // namespace platform

void end_own_process_group(qint64)
{
    ::kill(0, SIGKILL);
    ::_exit(1);
}

} // namespace tessel
