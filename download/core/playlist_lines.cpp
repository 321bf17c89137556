/*
 * Recognizes, by their wording, the engine's lines about playlists and about the files it writes.
 * Each line is judged alone and no state is kept, so the order of a playlist's steps is not
 * checked here.
 */
#include "playlist_lines.h"

#include <QRegularExpression>

namespace tessel {

std::optional<PlaylistLine> playlist_line(QStringView line)
{
    using enum PlaylistLine::Kind;
    // Every message passes here: most are no playlist's, and a look at their start says so.
    if (line.startsWith(u"[download] ")) {
        const QStringView rest = line.mid(11);
        if (rest.startsWith(u"Downloading playlist: ") ||
            rest.startsWith(u"Downloading multi_video: "))
            return PlaylistLine{begins, 0};
        if (rest.startsWith(u"Finished downloading playlist: "))
            return PlaylistLine{ends, 0};
        // The id and title come first and can be anything, so only the line's end is tested.
        if (rest.endsWith(u" has already been recorded in the archive"))
            return PlaylistLine{archived, 0};
        // The total may be "N/A" and is not captured: "Downloading item 3 of N/A" gives 3.
        static const QRegularExpression item_line(
            QStringLiteral(R"(^Downloading item (\d+) of (\d+|N/A)$)"));
        if (const QRegularExpressionMatch match = item_line.match(rest); match.hasMatch())
            return PlaylistLine{item, match.captured(1).toInt()};
        return std::nullopt;
    }
    if (!line.startsWith(u'[') || !line.contains(u"] Playlist "))
        return std::nullopt;
    // The pattern is tied to the line's end, so a title that itself contains such words does not
    // supply the count.
    static const QRegularExpression counted_line(
        QStringLiteral(R"(^\[[^\]]+\] Playlist .*: Downloading (\d+) items( of \d+)?$)"));
    if (const QRegularExpressionMatch match = counted_line.match(line); match.hasMatch())
        return PlaylistLine{counted, match.captured(1).toInt()};
    return std::nullopt;
}

std::optional<QString> video_file_of(QStringView line)
{
    static const QRegularExpression named(
        QStringLiteral(R"re(^\[(?:download|ExtractAudio)\] Destination: (.+)$|)re"
                       R"re(^\[download\] (.+) has already been downloaded$|)re"
                       R"re(^\[Merger\] Merging formats into "(.+)"$)re"));
    const QRegularExpressionMatch match = named.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    // Each wording has a group of its own, and only the one that matched has captured.
    for (int group = 1; group <= 3; ++group) {
        if (match.hasCaptured(group))
            return match.captured(group);
    }
    return std::nullopt;
}

} // namespace tessel
