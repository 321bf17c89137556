#include "programs.h"

#include "paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tessel {
namespace {

#ifdef Q_OS_WIN
constexpr QLatin1String executable_suffix(".exe");
#else
constexpr QLatin1String executable_suffix("");
#endif

// `name` with the platform's suffix in `folder` when it is an executable file there, else
// empty text. An empty folder holds nothing: the working folder is anybody's, and a tool
// planted there must not run.
QString executable_in(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return {};
    const QString path = join_path(folder, name + executable_suffix);
    const QFileInfo candidate(path);
    return candidate.isFile() && candidate.isExecutable() ? path : QString();
}

QString locate_program(const QString &folder, const QString &name)
{
    if (const QString beside = executable_in(folder, name); !beside.isEmpty())
        return beside;
    // Only absolute folders of the search path: an empty or relative entry means the
    // working folder too.
    QStringList folders;
    for (const QString &entry : qEnvironmentVariable("PATH").split(QDir::listSeparator())) {
        if (QDir::isAbsolutePath(entry))
            folders << entry;
    }
    return folders.isEmpty() ? QString() : QStandardPaths::findExecutable(name, folders);
}

} // namespace

QString find_program(const QString &folder, const QString &name)
{
    // Qt names paths with slashes; the user reads them as the system writes them.
    return QDir::toNativeSeparators(locate_program(folder, name));
}

Programs find_programs(const QString &exe_path)
{
    const QString this_dir = folder_part(exe_path);
    const QString installed = tools_folder();
    const auto find = [&](const QString &name) {
        const QString own = executable_in(installed, name);
        return own.isEmpty() ? find_program(this_dir, name) : QDir::toNativeSeparators(own);
    };
    Programs found;
    found.engine = find(QStringLiteral("yt-dlp"));
    found.ffmpeg = find(QStringLiteral("ffmpeg"));
    found.ffprobe = find(QStringLiteral("ffprobe"));
    found.deno = find(QStringLiteral("deno"));
    return found;
}

} // namespace tessel
