/*
 * Follows a conversion through ffmpeg's lines, fed one at a time. Feeding keeps the first duration
 * and the latest time and speed; the share done, the seconds left and the text are worked out from
 * these on request. Nothing is locked, so feeding and asking belong on one thread.
 */
#include "conversion_progress.h"

#include <QRegularExpression>

namespace tessel {
namespace {

// Seconds in "HH:MM:SS.ss" after `key` in `line`.
std::optional<double> clock_after(const QString &line, const QRegularExpression &key)
{
    const QRegularExpressionMatch match = key.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    // "01:02:03.5" gives 3600 + 120 + 3.5 = 3723.5 seconds.
    return match.captured(1).toInt() * 3600.0 + match.captured(2).toInt() * 60.0 +
           match.captured(3).toDouble();
}

} // namespace

void ConversionProgress::feed(const QString &line)
{
    static const QRegularExpression duration(
        QStringLiteral("^\\s*Duration: (\\d+):(\\d{2}):(\\d{2}(?:\\.\\d+)?)"));
    static const QRegularExpression time(
        QStringLiteral("time=\\s*(\\d+):(\\d{2}):(\\d{2}(?:\\.\\d+)?)"));
    static const QRegularExpression speed(
        QStringLiteral("speed=\\s*(\\d+(?:\\.\\d+)?(?:e[+-]?\\d+)?)x"));
    // The first input's duration counts; later ones belong to other inputs.
    if (!duration_) {
        // A duration of zero is passed over, since `permille` divides by it.
        if (const auto seconds = clock_after(line, duration); seconds && *seconds > 0)
            duration_ = seconds;
    }
    if (const auto seconds = clock_after(line, time)) {
        time_ = seconds;
        // The speed is renewed with every time: a line with none, or with a speed of zero, clears
        // the old one, so the time left is never worked out from a stale speed or divided by zero.
        const QRegularExpressionMatch match = speed.match(line);
        const double value = match.hasMatch() ? match.captured(1).toDouble() : 0;
        speed_ = value > 0 ? std::optional<double>(value) : std::nullopt;
    }
}

std::optional<int> ConversionProgress::permille() const
{
    if (!duration_ || !time_)
        return std::nullopt;
    // 42.5 of 100 seconds give 425; a time past the duration stays at 1000.
    return int(qBound(0.0, *time_ / *duration_, 1.0) * 1000 + 0.5);
}

std::optional<double> ConversionProgress::seconds_left() const
{
    if (!duration_ || !time_ || !speed_)
        return std::nullopt;
    return qMax(0.0, *duration_ - *time_) / *speed_;
}

QString ConversionProgress::text() const
{
    const std::optional<int> done = permille();
    if (!done)
        return {};
    // The tenths are cut off, not rounded: 429 shows as 42%, and 100% needs the full 1000.
    QString text = QStringLiteral("%1%").arg(*done / 10);
    if (const std::optional<double> left = seconds_left()) {
        // Rounded before it is split, so 59.6 seconds read "1:00" and not "0:60"; 3725 seconds
        // read "1:02:05".
        const qint64 seconds = qint64(*left + 0.5);
        const QString clock = seconds >= 3600 ? QStringLiteral("%1:%2:%3")
                                                    .arg(seconds / 3600)
                                                    .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                                    .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                                              : QStringLiteral("%1:%2")
                                                    .arg(seconds / 60)
                                                    .arg(seconds % 60, 2, 10, QLatin1Char('0'));
        text += QStringLiteral(" - ") + clock + QStringLiteral(" left");
    }
    return text;
}

} // namespace tessel
