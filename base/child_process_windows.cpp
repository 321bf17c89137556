#include "child_process_platform.h"
#include "command_line.h"
#include "console.h"

#include <QHash>
#include <QList>
#include <QRandomGenerator>

#include <atomic>
#include <fcntl.h>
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

// A pipe in message mode, which keeps each write whole, as descriptors: the reading end
// overlapped, the writing end for a child to inherit. None when the system refuses one.
platform::WritesPipe message_pipe()
{
    static std::atomic<quint32> made = 0;
    // No other process knows the name, and the one instance is taken at once.
    const QString name = QStringLiteral(R"(\\.\pipe\tessel-%1-%2-%3)")
                             .arg(::GetCurrentProcessId())
                             .arg(++made)
                             .arg(QRandomGenerator::system()->generate64(), 0, 16);
    const HANDLE read = ::CreateNamedPipeW(
        qUtf16Printable(name),
        PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
        64 << 10, 0, nullptr);
    if (read == INVALID_HANDLE_VALUE)
        return {};
    const HANDLE write = ::CreateFileW(qUtf16Printable(name), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                       0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (write == INVALID_HANDLE_VALUE) {
        ::CloseHandle(read);
        return {};
    }
    return {::_open_osfhandle(intptr_t(read), _O_RDONLY),
            ::_open_osfhandle(intptr_t(write), _O_WRONLY)};
}

} // namespace

namespace platform {

WritesPipe prepare_child(QProcess &process, const ChildProcess::Setup &setup)
{
    // Windows programs split their command line themselves: quote it as they do.
    process.setNativeArguments(windows_command_line(setup.arguments));
    process.setArguments({});
    const bool merged = setup.merged;
    const WritesPipe writes = setup.writes_apart && merged ? message_pipe() : WritesPipe{};
    const HANDLE output = writes.write < 0 ? nullptr : HANDLE(::_get_osfhandle(writes.write));
    process.setCreateProcessArgumentsModifier(
        [merged, output](QProcess::CreateProcessArguments *args) {
            args->flags |= CREATE_NO_WINDOW;
            if (output) {
                // Inheritable only now, when this child starts; closed here once it has.
                ::SetHandleInformation(output, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
                args->startupInfo->hStdOutput = output;
                args->startupInfo->hStdError = output;
            } else if (!merged) {
                args->startupInfo->hStdError = inheritable_console();
            }
        });
    return writes;
}

void close_end(int fd)
{
    if (fd >= 0)
        ::_close(fd);
}

void read_writes(int fd, const std::function<bool()> &running, const ChildProcess::WritePart &part)
{
    // A read takes one message, or as much of it as fits: the rest follows in the next.
    const HANDLE pipe = HANDLE(::_get_osfhandle(fd));
    OVERLAPPED reading = {};
    reading.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!reading.hEvent)
        return;
    QByteArray buffer(64 << 10, Qt::Uninitialized);
    bool begins = true;
    for (;;) {
        DWORD got = 0;
        BOOL read = ::ReadFile(pipe, buffer.data(), DWORD(buffer.size()), &got, &reading);
        if (!read && ::GetLastError() == ERROR_IO_PENDING) {
            // A child the engine started may keep the pipe open after the engine's end.
            while (::WaitForSingleObject(reading.hEvent, running() ? 100 : 0) == WAIT_TIMEOUT) {
                if (!running()) {
                    ::CancelIoEx(pipe, &reading);
                    break;
                }
            }
            read = ::GetOverlappedResult(pipe, &reading, &got, TRUE);
        }
        const bool ends = read;
        if (!read && ::GetLastError() != ERROR_MORE_DATA)
            break;
        part(QByteArrayView(buffer.constData(), got), begins, ends);
        begins = ends;
    }
    ::CloseHandle(reading.hEvent);
    if (!begins)
        part({}, false, true);
}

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

bool ask_child_to_finish(qint64)
{
    return false;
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
