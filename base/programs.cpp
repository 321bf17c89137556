#include "programs.h"

#include "runtime.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tessel {
namespace {

#ifdef Q_OS_WIN
constexpr QStringView separators = u"/\\";
constexpr QLatin1String executable_suffix(".exe");
#else
constexpr QStringView separators = u"/";
constexpr QLatin1String executable_suffix("");
#endif

bool is_separator(QChar c)
{
    return separators.contains(c);
}

// "C:" at the front of a Windows path; empty elsewhere.
qsizetype drive_length(const QString &path)
{
#ifdef Q_OS_WIN
    if (path.size() >= 2 && path.at(1) == u':' && path.at(0).isLetter())
        return 2;
#else
    Q_UNUSED(path);
#endif
    return 0;
}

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

QString folder_part(const QString &path)
{
    const qsizetype drive = drive_length(path);
    qsizetype end = path.size();
    while (end > drive && !is_separator(path.at(end - 1)))
        --end;
    // Trailing separators go, unless the folder is the root itself.
    qsizetype trimmed = end;
    while (trimmed > drive && is_separator(path.at(trimmed - 1)))
        --trimmed;
    return path.left(trimmed > drive ? trimmed : end);
}

QString home_folder()
{
#ifdef Q_OS_WIN
    if (const QString profile = qEnvironmentVariable("USERPROFILE"); !profile.isEmpty())
        return QDir::toNativeSeparators(profile);
#endif
    return QDir::toNativeSeparators(QDir::homePath());
}

QString app_folder_for(const QString &program_folder)
{
    const QString data = join_path(program_folder, QStringLiteral("data"));
    if (!program_folder.isEmpty() &&
        (QFileInfo::exists(join_path(program_folder, QStringLiteral("portable"))) ||
         QFileInfo(data).isDir()))
        return data;
    return join_path(home_folder(), QStringLiteral("tessel"));
}

QString app_folder()
{
    return app_folder_for(QDir::toNativeSeparators(folder_part(running_program())));
}

QString tools_folder()
{
    return join_path(app_folder(), QStringLiteral("tools"));
}

QString join_path(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || is_separator(folder.back()) || drive_length(folder) == folder.size())
        return folder + name;
    return folder + separators.back() + name;
}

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
