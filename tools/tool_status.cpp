/*
 * Turns what an outside program prints about its version into a line for the user. version_of
 * takes the version from the output; tool_status joins it with name and path, or gives advice from
 * the platform's missing_tool_advice when the path is empty.
 */
#include "tool_status.h"

#include "engine_version.h"
#include "programs.h"

#include <QDate>

namespace tessel {

QString version_of(const QByteArray &output)
{
    static constexpr QLatin1StringView key(" version ");
    const QString first_line = QString::fromUtf8(output).section(u'\n', 0, 0).trimmed();
    // "deno 2.9.6 (stable, release, x86_64-unknown-linux-gnu)"
    if (first_line.startsWith(u"deno "))
        return first_line.section(u' ', 1, 1);
    const qsizetype at = first_line.indexOf(key);
    return at < 0 ? first_line : first_line.mid(at + key.size()).section(u' ', 0, 0);
}

QString tool_status(const QString &name, const QString &path, const QString &version)
{
    const bool runtime = name == QStringLiteral("deno");
    if (path.isEmpty() && runtime)
        return QStringLiteral("deno: not found. Some sites, YouTube among them, need it to run "
                              "their JavaScript: press \"%1\".")
            .arg(tools_button_label());
    if (path.isEmpty())
        return QStringLiteral("%1: not found. ").arg(name) + missing_tool_advice(name);
    QString status =
        QStringLiteral("%1 %2 (%3)")
            .arg(name, version.isEmpty() ? QStringLiteral("of unknown version") : version, path);
    // Only yt-dlp's age matters here.
    if (const QString notice = engine_age_notice(version, QDate::currentDate());
        name == QStringLiteral("yt-dlp") && !notice.isEmpty())
        status += QStringLiteral(": ") + notice + u'.';
    return status;
}

} // namespace tessel
