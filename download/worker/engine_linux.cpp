#include "engine.h"
#include "engine_shell.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tessel {
namespace {

// Only the process groups: the signal thread touches no object of the worker's main thread.
std::atomic<qint64> running_engine = 0;
std::atomic<qint64> asked_engine = 0;
// The path in the system's bytes, made before it is needed: the signal thread only unlinks it.
std::atomic<const char *> removed_on_termination = nullptr;
constexpr time_t finish_bound_seconds = 30;

} // namespace

QString engine_shell_quoted(const QString &text)
{
    return shell_quoted(text);
}

Outcome<void> check_engine(const QString &, const std::function<QString()> &)
{
    return {};
}

Outcome<void> check_working_folder(const QString &)
{
    return {};
}

QByteArray folder_identity(const QString &folder)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(folder).constData(), &status) != 0)
        return {};
    return QByteArray::number(quint64(status.st_dev)) + ':' +
           QByteArray::number(quint64(status.st_ino));
}

bool put_on_python_path(const QString &program, const QString &package)
{
    // A frozen engine reads no search path; a script names its interpreter first.
    QFile file(program);
    if (!file.open(QIODevice::ReadOnly) || file.read(2) != "#!")
        return false;
    const QByteArray entry = QFile::encodeName(package);
    const QByteArray path = qgetenv("PYTHONPATH");
    if (path != entry && !path.startsWith(QByteArray(entry + ':')))
        qputenv("PYTHONPATH", path.isEmpty() ? entry : entry + ':' + path);
    return true;
}

const bool engine_seeks_runtimes_in_working_folder = false;

void end_on_termination(qint64 engine_group)
{
    running_engine = engine_group;
}

void end_probe_on_termination(qint64 probe_group)
{
    asked_engine = probe_group;
}

void remove_on_termination(const QString &path)
{
    // Kept for the process's life: the signal thread may read the last one at any moment.
    static std::vector<QByteArray> paths;
    if (path.isEmpty()) {
        removed_on_termination = nullptr;
        return;
    }
    paths.push_back(QFile::encodeName(path));
    removed_on_termination = paths.back().constData();
}

void end_engine_on_termination()
{
    // A thread that waits for the signals, rather than a handler: it acts at once, whatever
    // call the rest of the worker is blocked in, and may do more than a handler could. Every
    // thread started later holds the signals back for it; children take them again.
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1})
        sigaddset(&ending, signal);
    ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::thread([ending] {
        int signal = 0;
        bool finishing = false;
        const timespec bound = {finish_bound_seconds, 0};
        while (true) {
            // Asked to finish a live stream, the engine gets a while to close its file.
            signal = finishing ? ::sigtimedwait(&ending, nullptr, &bound)
                               : ::sigwaitinfo(&ending, nullptr);
            if (signal < 0 && errno == EINTR)
                continue;
            if (signal != SIGUSR1)
                break;
            // The engine alone, as Ctrl+C in its console: it has ffmpeg close the file.
            if (!finishing && running_engine > 0)
                ::kill(pid_t(running_engine.load()), SIGINT);
            finishing = true;
        }
        signal = signal < 0 ? SIGUSR1 : signal;
        for (const qint64 group : {running_engine.load(), asked_engine.load()}) {
            if (group > 0)
                ::kill(-pid_t(group), SIGKILL);
        }
        if (const char *path = removed_on_termination)
            ::unlink(path);
        ::_exit(128 + signal);
    }).detach();
}

} // namespace tessel
