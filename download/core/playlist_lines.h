#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace tessel {

// What an engine line says of a playlist it downloads: a page with several videos, or a list
// of the site's. The engine downloads the videos one after another, each begun by a line of
// its own.
struct PlaylistLine
{
    enum class Kind {
        begins,  // "[download] Downloading playlist: <title>"
        counted, // "[<site>] Playlist <title>: Downloading <count> items of <total>"
        item,    // "[download] Downloading item <number> of <count>"
        ends,    // "[download] Finished downloading playlist: <title>"
        // "[download] <id>: <title> has already been recorded in the archive" (older engines
        // name the title alone): the engine skips a video the download archive holds, before
        // its item line, or once it knows the video's id, after
        archived,
    };
    Kind kind = Kind::begins;
    // counted: how many videos the run downloads; item: which of them begins, from 1.
    int number = 0;

    friend bool operator==(const PlaylistLine &, const PlaylistLine &) = default;
};

// The playlist step `line` announces; nothing for any other line.
std::optional<PlaylistLine> playlist_line(QStringView line);

// The file an engine line names as the one it writes for the current video: where it
// downloads, merges or extracts to, or the file it already has. Nothing for any other line.
std::optional<QString> video_file_of(QStringView line);

} // namespace tessel
