#include "engine.h"
#include "programs.h"
#include "quoted.h"

#include <QDir>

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

const bool engine_seeks_runtimes_in_working_folder = true;

// Windows sends no termination signals, and the engine's job ends it with the worker.
void end_on_termination(qint64) {}

void end_probe_on_termination(qint64) {}

void remove_on_termination(const QString &) {}

void end_engine_on_termination() {}

} // namespace tessel
