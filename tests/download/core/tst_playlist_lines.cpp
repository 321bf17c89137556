/*
 * Checks what is read out of single lines of the engine's output: playlist_line gives the step of
 * a playlist that a line tells of, with its number, and video_file_of gives the file a video is
 * written to. Both return an empty optional for lines of another kind. Each row hands over one
 * line by itself, and several are look-alikes, such as file names that hold the words of a
 * playlist line.
 */
#include "playlist_lines.h"

#include <QTest>

using tessel::PlaylistLine;
using Kind = tessel::PlaylistLine::Kind;

// QTest keeps the values of its columns as Qt meta types, and these lines declare the optionals as
// such for addColumn and QFETCH.
Q_DECLARE_METATYPE(std::optional<PlaylistLine>)
Q_DECLARE_METATYPE(std::optional<QString>)

// The engine's lines that say where it is in a playlist, as yt-dlp 2023.03.04 and 2025.04.30
// print them for a page of three videos and for a feed, and lines that only look like them.
class TestPlaylistLines : public QObject
{
    Q_OBJECT

private slots:
    // The number is the count for counted and the position for item; steps whose line gives none
    // carry 0.
    void playlist_steps_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<std::optional<PlaylistLine>>("step");
        const std::optional<PlaylistLine> none;
        QTest::newRow("begins") << "[download] Downloading playlist: Three clips"
                                << std::optional(PlaylistLine{Kind::begins, 0});
        QTest::newRow("a video in parts") << "[download] Downloading multi_video: Part one"
                                          << std::optional(PlaylistLine{Kind::begins, 0});
        QTest::newRow("counted") << "[generic] Playlist Three clips: Downloading 3 items of 3"
                                 << std::optional(PlaylistLine{Kind::counted, 3});
        // The number to be downloaded counts, not the total: "1 items of 2" gives 1.
        QTest::newRow("counted, some asked for")
            << "[generic] Playlist A feed: Downloading 1 items of 2"
            << std::optional(PlaylistLine{Kind::counted, 1});
        QTest::newRow("counted, no total") << "[youtube:tab] Playlist Uploads: Downloading 12 items"
                                           << std::optional(PlaylistLine{Kind::counted, 12});
        // A title can hold the same words, so the last match decides: 5, not the 2 inside the
        // title.
        QTest::newRow("a title that holds the words")
            << "[generic] Playlist x: Downloading 2 items: Downloading 5 items of 9"
            << std::optional(PlaylistLine{Kind::counted, 5});
        QTest::newRow("an item") << "[download] Downloading item 2 of 3"
                                 << std::optional(PlaylistLine{Kind::item, 2});
        // The total need not be a number: N/A must not keep the position from being read.
        QTest::newRow("an item of a lazy playlist")
            << "[download] Downloading item 7 of N/A" << std::optional(PlaylistLine{Kind::item, 7});
        QTest::newRow("ends") << "[download] Finished downloading playlist: Three clips"
                              << std::optional(PlaylistLine{Kind::ends, 0});
        QTest::newRow("in the archive")
            << "[download] clips-1: Three clips (1) has already been recorded in the archive"
            << std::optional(PlaylistLine{Kind::archived, 0});
        QTest::newRow("in the archive, by an engine before 2024")
            << "[download] Three clips (1) has already been recorded in the archive"
            << std::optional(PlaylistLine{Kind::archived, 0});
        QTest::newRow("a file named like an archive line")
            << "[download] Destination: x has already been recorded in the archive.mp4" << none;
        QTest::newRow("progress") << "[download]  35.8% of    2.79KiB at  Unknown B/s ETA Unknown"
                                  << none;
        // The words have to come right after the tag, and, as the next row shows, nothing may
        // follow the total.
        QTest::newRow("a file named like an item")
            << "[download] Destination: Downloading item 2 of 3.mp4" << none;
        QTest::newRow("an item with more after it")
            << "[download] Downloading item 2 of 3 (resumed)" << none;
        QTest::newRow("a playlist word in another tool's line")
            << "[info] Playlist x: Downloading webpage" << none;
        QTest::newRow("untagged") << "Playlist x: Downloading 3 items of 3" << none;
    }

    void playlist_steps()
    {
        QFETCH(QString, line);
        QFETCH(std::optional<PlaylistLine>, step);
        QCOMPARE(tessel::playlist_line(line), step);
    }

    void files_of_a_video_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<std::optional<QString>>("file");
        QTest::newRow("downloaded") << "[download] Destination: Three clips (1) [page-1].mp4"
                                    << std::optional<QString>("Three clips (1) [page-1].mp4");
        QTest::newRow("already there") << "[download] clip [clip].mp4 has already been downloaded"
                                       << std::optional<QString>("clip [clip].mp4");
        // The name ends at the last quote, not the next one: the outer pair goes, the quotes
        // around b stay.
        QTest::newRow("merged") << "[Merger] Merging formats into \"a \"b\" [x].mkv\""
                                << std::optional<QString>("a \"b\" [x].mkv");
        QTest::newRow("extracted") << "[ExtractAudio] Destination: song [s1].m4a"
                                   << std::optional<QString>("song [s1].m4a");
        // The folder before the name is kept as part of it.
        QTest::newRow("in a folder of the template")
            << "[download] Destination: generic/clip-no height.mp4"
            << std::optional<QString>("generic/clip-no height.mp4");
        QTest::newRow("progress") << "[download] 100% of    2.79KiB in 00:00:00 at 1.03MiB/s"
                                  << std::optional<QString>();
        // Subtitles are written to a file too, but it is not the video's.
        QTest::newRow("subtitles")
            << "[info] Writing video subtitles to: clip [clip].en.vtt" << std::optional<QString>();
    }

    void files_of_a_video()
    {
        QFETCH(QString, line);
        QFETCH(std::optional<QString>, file);
        QCOMPARE(tessel::video_file_of(line), file);
    }
};

QTEST_GUILESS_MAIN(TestPlaylistLines)
#include "tst_playlist_lines.moc"
