#include "programs.h"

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

QString locate_program(const QString &folder, const QString &name)
{
    // Without a folder of its own the program has no "beside": the working folder is
    // anybody's, and a planted tool there must not run.
    if (!folder.isEmpty()) {
        const QString beside = join_path(folder, name + executable_suffix);
        if (const QFileInfo candidate(beside); candidate.isFile() && candidate.isExecutable())
            return beside;
    }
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
    Programs found;
    found.engine = find_program(this_dir, QStringLiteral("yt-dlp"));
    found.ffmpeg = find_program(this_dir, QStringLiteral("ffmpeg"));
    found.ffprobe = find_program(this_dir, QStringLiteral("ffprobe"));
    return found;
}

} // namespace tessel
