#include "child_process_platform.h"
#include "command_line.h"
#include "console.h"

#include <QHash>
#include <QList>

#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

namespace tessel {
namespace {

// The exit code QProcess reads as a crash, as after its own kill().
constexpr UINT killed_exit_code = 0xf291;

// This process's own console for standard error, in a form a child can inherit; made once,
// after the console capture took its place.
HANDLE inheritable_console()
{
    static const HANDLE console = [] {
        HANDLE copy = nullptr;
        const int fd = console_fd(Stream::err);
        if (fd < 0 ||
            !::DuplicateHandle(::GetCurrentProcess(), HANDLE(::_get_osfhandle(fd)),
                               ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
            return INVALID_HANDLE_VALUE;
        return copy;
    }();
    return console;
}

} // namespace

namespace platform {

WritesPipe prepare_child(QProcess &process, const ChildProcess::Setup &setup)
{
    // Windows programs split their command line themselves: quote it as they do.
    process.setNativeArguments(windows_command_line(setup.arguments));
    process.setArguments({});
    const bool merged = setup.merged;
    process.setCreateProcessArgumentsModifier([merged](QProcess::CreateProcessArguments *args) {
        args->flags |= CREATE_NO_WINDOW;
        if (!merged)
            args->startupInfo->hStdError = inheritable_console();
    });
    // Its pipes are of bytes: the writes run together.
    return {};
}

void close_end(int) {}

void read_writes(int, const std::function<bool()> &, const ChildProcess::WritePart &) {}

qintptr tie_child(qint64 pid)
{
    // A job that kills its processes once its last handle closes: the child, and whatever it
    // starts, ends with this process however it ends. Children join their parent's job, and
    // every child here waits for its input, or starts nothing, before it starts another.
    const HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return 0;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    const HANDLE process = ::OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(pid));
    const bool tied =
        process &&
        ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) &&
        ::AssignProcessToJobObject(job, process);
    if (process)
        ::CloseHandle(process);
    if (!tied) {
        ::CloseHandle(job);
        return 0;
    }
    return qintptr(job);
}

void end_child(qint64 pid, qintptr tie, bool, bool)
{
    // No signal asks a Windows program to end: ending is killing, the whole job at once.
    if (tie) {
        ::TerminateJobObject(HANDLE(tie), killed_exit_code);
    } else if (pid > 0) {
        if (const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid))) {
            ::TerminateProcess(process, killed_exit_code);
            ::CloseHandle(process);
        }
    }
}

void untie_child(qintptr tie)
{
    if (tie)
        ::CloseHandle(HANDLE(tie));
}

} // namespace platform

void end_own_process_group(qint64 ancestor)
{
    // Each process's starter, from a snapshot of the processes.
    QHash<DWORD, DWORD> starter_of;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
         more = ::Process32NextW(snapshot, &entry))
        starter_of.insert(entry.th32ProcessID, entry.th32ParentProcessID);
    ::CloseHandle(snapshot);
    // The starters up to `ancestor`, the one nearest it first: each waits for the next, so
    // none of them acts on the others' end before it ends itself. Where the chain does not
    // lead to `ancestor`, only this process's own starter.
    QList<DWORD> chain;
    DWORD pid = starter_of.value(::GetCurrentProcessId());
    for (; pid && pid != DWORD(ancestor) && chain.size() < 16; pid = starter_of.value(pid))
        chain.prepend(pid);
    if (pid != DWORD(ancestor) && !chain.isEmpty())
        chain = {chain.last()};
    for (const DWORD starter : std::as_const(chain))
        platform::end_child(starter, 0, false, true);
    ::TerminateProcess(::GetCurrentProcess(), killed_exit_code);
    ::ExitProcess(killed_exit_code);
}

} // namespace tessel
