#include "download_settings.h"

#include "quoted.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace tessel {

Outcome<std::optional<qint64>> parse_speed_limit(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::optional<qint64>();
    // "2M", "2 MiB/s", "500k", "1.5M", "100000".
    static const QRegularExpression form(
        QStringLiteral(R"(^(\d+(?:\.\d+)?) ?([kmg]?)(?:i?b)?(?:/s)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(trimmed);
    const Failure refused{QStringLiteral("Speed limit: write bytes a second, such as 500K or 2M, "
                                         "or leave it empty for none.")};
    if (!match.hasMatch())
        return refused;
    const QString unit = match.captured(2).toLower();
    const qsizetype power = unit.isEmpty() ? 0 : QStringLiteral("kmg").indexOf(unit) + 1;
    const double bytes = match.captured(1).toDouble() * std::pow(1024.0, power);
    // Below a byte a second nothing would arrive; a petabyte a second is no limit.
    if (!(bytes >= 1 && bytes <= std::pow(1024.0, 5)))
        return refused;
    return std::optional<qint64>(qint64(std::llround(bytes)));
}

Outcome<QStringList> parse_subtitle_languages(const QString &text)
{
    QStringList languages;
    static const QRegularExpression code(QStringLiteral(R"(^[A-Za-z0-9._*+-]+$)"));
    for (const QString &part : text.split(u',')) {
        const QString language = part.trimmed();
        if (language.isEmpty())
            continue;
        if (!code.match(language).hasMatch())
            return Failure{QStringLiteral("Subtitles: write languages such as en,fr, or all, or "
                                          "leave it empty for none.")};
        languages << language;
    }
    return languages;
}

bool is_cookie_browser(const QString &name)
{
    return std::any_of(std::begin(cookie_browsers), std::end(cookie_browsers),
                       [&name](const CookieBrowser &browser) { return browser.name == name; });
}

Outcome<void> check_cookie_source(const QString &file, const QString &browser,
                                  const QString &profile)
{
    if (!browser.isEmpty()) {
        if (profile.isEmpty())
            return {};
        // The engine reads "browser:profile::container", and takes a name for a profile of
        // the browser's own folder: only a whole path to a folder says exactly which.
        if (!QFileInfo(profile).isDir() || !QDir::isAbsolutePath(profile))
            return Failure{QStringLiteral("Cookies: the profile folder %1 is not there; choose "
                                          "it again, or leave it empty for the usual one.")
                               .arg(quoted(profile))};
        if (profile.contains(QStringLiteral("::")))
            return Failure{QStringLiteral("Cookies: the engine cannot read a profile folder "
                                          "whose path holds \"::\": %1.")
                               .arg(quoted(profile))};
        return {};
    }
    if (file.isEmpty())
        return Failure{QStringLiteral("Cookies: choose the cookies file.")};
    if (!QFileInfo(file).isFile() || !QFileInfo(file).isReadable())
        return Failure{QStringLiteral("Cookies: the file %1 cannot be read.").arg(quoted(file))};
    return {};
}

} // namespace tessel
