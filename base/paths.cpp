#include "paths.h"

#include "runtime.h"

#include <QDir>
#include <QFileInfo>

namespace tessel {
namespace {

#ifdef Q_OS_WIN
constexpr QStringView separators = u"/\\";
#else
constexpr QStringView separators = u"/";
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

} // namespace tessel
