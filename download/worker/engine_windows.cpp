#include "engine.h"
#include "engine_shell.h"
#include "programs.h"
#include "quoted.h"

#include <QDir>

#include <windows.h>

namespace tessel {

QString engine_shell_quoted(const QString &text)
{
    return cmd_quoted(text);
}

Outcome<void> check_engine(const QString &program, const std::function<QString()> &asked)
{
    const QString version = asked();
    if (quotes_commands_safely(version))
        return {};
    return Failure{
        QStringLiteral("the download engine %1 is version %2; on Windows tessel needs %3 or "
                       "newer, which quotes file names safely for cmd.exe: press \"%4\" on the "
                       "Setting tab")
            .arg(shown_path(program),
                 version.isEmpty() ? QStringLiteral("unknown") : quoted(version),
                 QLatin1String(first_safe_windows_engine), tools_button_label())};
}

bool put_on_python_path(const QString &, const QString &)
{
    return false;
}

Outcome<void> check_working_folder(const QString &folder)
{
    // What the system keeps as a working folder: MAX_PATH with a final backslash and a null.
    constexpr qsizetype longest = 258;
    const QString path = QDir::toNativeSeparators(QDir::cleanPath(folder));
    if (path.size() <= longest)
        return {};
    return Failure{QStringLiteral("the save folder %1 is %2 characters long; Windows starts "
                                  "programs only in folders of at most %3: choose a shorter one")
                       .arg(shown_path(path))
                       .arg(path.size())
                       .arg(longest)};
}

QByteArray folder_identity(const QString &folder)
{
    // A folder opens only with backup semantics; sharing everything disturbs nobody.
    const HANDLE handle =
        ::CreateFileW(qUtf16Printable(QDir::toNativeSeparators(folder)), 0,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION information = {};
    const bool known = ::GetFileInformationByHandle(handle, &information);
    ::CloseHandle(handle);
    if (!known)
        return {};
    // The volume's serial number and the folder's index on it.
    return QByteArray::number(quint64(information.dwVolumeSerialNumber)) + ':' +
           QByteArray::number((quint64(information.nFileIndexHigh) << 32) |
                              information.nFileIndexLow);
}

const bool engine_seeks_runtimes_in_working_folder = true;

// Windows sends no termination signals, and the engine's job ends it with the worker.
void end_on_termination(qint64) {}

void end_probe_on_termination(qint64) {}

void remove_on_termination(const QString &) {}

void end_engine_on_termination() {}

} // namespace tessel
