#include "retries.h"

#include <QRegularExpression>

#include <algorithm>

namespace tessel {

bool is_passing_failure(const QString &failure)
{
    // The engine's words for an HTTP status, and Python's for a connection that timed out or
    // was reset, on Linux and on Windows.
    static const QRegularExpression passing(
        QStringLiteral(R"(HTTP Error (403|429|5\d\d)\b|timed out|Connection reset|)"
                       R"(\[Errno 104\]|\[WinError 10054\]|\[WinError 10060\])"),
        QRegularExpression::CaseInsensitiveOption);
    return passing.match(failure).hasMatch();
}

int retry_pause_seconds(int tries)
{
    return 5 << std::clamp(tries - 1, 0, 10);
}

QString retrying_text(int tries, int allowed, int seconds)
{
    return QStringLiteral("Retrying (%1 of %2) in %3 s").arg(tries).arg(allowed).arg(seconds);
}

} // namespace tessel
