#include "download_settings.h"

#include <QRegularExpression>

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

} // namespace tessel
