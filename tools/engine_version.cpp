/*
 * Takes the release day from a dotted version string; both public functions then compare whole
 * days, so a nightly's trailing number makes no difference.
 */
#include "engine_version.h"

#include "programs.h"

#include <QRegularExpression>

namespace tessel {
namespace {

// The day the engine was released; invalid for text of another form.
QDate engine_release_date(const QString &version)
{
    static const QRegularExpression date(QStringLiteral(R"(^(\d{4})\.(\d{2})\.(\d{2})(\.\d+)?$)"));
    const QRegularExpressionMatch match = date.match(version.trimmed());
    if (!match.hasMatch())
        return {};
    // Month 13 fits the pattern but makes an invalid QDate, which the callers test for.
    return QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
}

} // namespace

bool engine_is_at_least(const QString &version, const char *first)
{
    const QDate released = engine_release_date(version);
    return released.isValid() && released >= engine_release_date(QLatin1StringView(first));
}

QString engine_age_notice(const QString &version, const QDate &today)
{
    const QDate released = engine_release_date(version);
    // Day 90 still counts as fresh and day 91 brings the notice; a release dated after `today`
    // gives a negative count, so none.
    if (!released.isValid() || released.daysTo(today) <= engine_days_fresh)
        return {};
    return QStringLiteral("this yt-dlp is from %1; sites change often: press \"%2\"")
        .arg(released.toString(Qt::ISODate), tools_button_label());
}

} // namespace tessel
