/*
 * Picks the release tag that a lock list sets for a system, and builds the download address of a
 * given tag from the latest-release one. Both return nothing when their input does not fit.
 */
#include "release_locks.h"

#include <QList>
#include <QRegularExpression>

namespace tessel {

std::optional<QString> locked_engine_tag(const QByteArray &spec, const QString &identifier)
{
    const QList<QByteArray> lines = spec.split('\n');
    const bool second_form = std::any_of(lines.begin(), lines.end(), [](const QByteArray &line) {
        return line.startsWith("lockV2 ");
    });
    // A single lockV2 line of any repository switches the whole list to that form, and plain lock
    // lines are then skipped.
    const QByteArray lead = second_form ? "lockV2 yt-dlp/yt-dlp " : "lock ";
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (!line.startsWith(lead))
            continue;
        const QString rest = QString::fromUtf8(line.mid(lead.size()));
        const qsizetype space = rest.indexOf(u' ');
        if (space <= 0)
            continue;
        // Only the first space splits, so the pattern may hold spaces: "lock 2024.10.22 win_exe
        // .+" gives tag 2024.10.22 and pattern "win_exe .+".
        const QRegularExpression pattern(rest.mid(space + 1));
        if (pattern.isValid() && pattern
                                     .match(identifier, 0, QRegularExpression::NormalMatch,
                                            QRegularExpression::AnchorAtOffsetMatchOption)
                                     .hasMatch())
            return rest.left(space);
    }
    return std::nullopt;
}

std::optional<QString> release_of_tag(const QString &release_address, const QString &tag)
{
    QString address = release_address;
    while (address.endsWith(u'/'))
        address.chop(1);
    static const QLatin1StringView latest("/releases/latest/download");
    // The tag goes into the address unescaped, so one with a slash, space or percent sign is
    // refused.
    static const QRegularExpression plain_tag(QStringLiteral(R"(^[0-9A-Za-z._-]+$)"));
    if (!address.endsWith(latest) || !plain_tag.match(tag).hasMatch())
        return std::nullopt;
    return address.chopped(latest.size()) + QStringLiteral("/releases/download/") + tag;
}

} // namespace tessel
