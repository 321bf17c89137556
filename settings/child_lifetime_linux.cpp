#include "child_lifetime.h"

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace tessel {

void end_with_parent(QProcess &child)
{
    const pid_t parent = ::getpid();
    child.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before the line above took effect.
        if (::getppid() != parent)
            ::_exit(127);
    });
}

void end_process(qint64 pid, bool force)
{
    if (pid > 0)
        ::kill(pid_t(pid), force ? SIGKILL : SIGTERM);
}

void end_own_process_group()
{
    ::kill(0, SIGKILL);
    ::_exit(1);
}

} // namespace tessel
