/*
 * Checks how single lines of engine and ffmpeg output become values: parse_line takes a line apart
 * into status, percent, size, speed and ETA, byte_count_of turns a size text into bytes, and
 * parse_error collects messages in a list. A field that a line does not give stays an empty
 * optional, which differs from an empty text. The tables also fix odd results, such as blanks kept
 * in a speed or a size found in a file name, so a change to the matching shows up here.
 */
#include "progress_parser.h"

#include <QTest>

using tessel::LineRecord;

Q_DECLARE_METATYPE(LineRecord)

namespace {

// Fields left out are empty optionals, so a row states only what its line gives, and the test also
// fails when parse_line finds too much.
LineRecord record(const QString &status, std::optional<QString> percent = {},
                  std::optional<QString> size = {}, std::optional<QString> speed = {},
                  std::optional<QString> eta = {})
{
    return {status, percent, size, speed, eta};
}

} // namespace

class TestProgressParser : public QObject
{
    Q_OBJECT

private slots:
    void parse_line_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<LineRecord>("expected");
        QTest::addColumn<QString>("status");

        // One blank after "at" is dropped and the rest belong to the speed: four in the line leave
        // three. The blanks before the size are all dropped.
        QTest::newRow("progress keeps blanks in the speed")
            << "[download]  45.3% of   10.00MiB at    1.20MiB/s ETA 00:07"
            << record("download", "45.3%", "10.00MiB", "   1.20MiB/s", "00:07") << "download";
        QTest::newRow("final line has no ETA")
            << "[download] 100% of   10.00MiB in 00:00:08 at  1.25MiB/s"
            << record("download", "100%", "10.00MiB", " 1.25MiB/s") << "download";
        // Blanks are dropped only before the tilde; the two after it stay in the size text.
        QTest::newRow("estimated size keeps its tilde")
            << "[download]   3.0% of ~  50.31MiB at  2.00MiB/s ETA 00:24"
            << record("download", "3.0%", "~  50.31MiB", " 2.00MiB/s", "00:24") << "download";
        // An unknown speed is kept as text, but an unknown ETA counts as none.
        QTest::newRow("unknown speed and ETA")
            << "[download]   3.9% of   25.62KiB at  Unknown B/s ETA Unknown"
            << record("download", "3.9%", "25.62KiB", " Unknown B/s") << "download";
        QTest::newRow("success line")
            << "[Succeed] download successfully!" << record("Succeed") << "Succeed";
        QTest::newRow("failed line speaks of download but not of error")
            << "[Failed] Something wrong happend while downloading!" << record("Failed")
            << "Failed";
        // The error replaces the tag, here generic. With the word download in the line it becomes
        // Download-Error, without it, as in the next row, Error; both set the engine_error state.
        QTest::newRow("error with download") << "[generic] ERROR: unable to download video data"
                                             << record("Download-Error") << "error";
        QTest::newRow("error without download")
            << "[youtube] abc: Error: Sign in to confirm" << record("Error") << "error";
        QTest::newRow("no tag") << "Reading options from STDIN" << record("") << "";
        QTest::newRow("empty tag") << "[] something" << record("") << "";
        QTest::newRow("tag not at the start") << " [download] x" << record("") << "";
        // The size is whatever runs from an "of" to a capital B, even inside a file name, so "of 2
        // Bands" gives "2 B".
        QTest::newRow("stray of before a capital B")
            << "[download] Destination: best of 2 Bands.mp4" << record("download", {}, "2 B")
            << "download";
        // The line feed after "of" counts as white space, so the size is found. The speed would
        // have to run across the one between y and B, so there is none.
        QTest::newRow("dot stops at a line feed, white space does not")
            << "[info] of\nxB at y\nB/s" << record("info", {}, "xB") << "info";
        // The time left goes into the ETA. The next row has a time too, but in other words, and it
        // is not taken.
        QTest::newRow("the engine waits for a stream")
            << "[wait] Remaining time until next attempt: 00:00:14"
            << record("Waiting for the stream", {}, {}, {}, "00:00:14") << "Waiting for the stream";
        QTest::newRow("its first word of the wait")
            << "[wait] Waiting for 00:00:15 - Press Ctrl+C to try now"
            << record("Waiting for the stream") << "Waiting for the stream";
        QTest::newRow("a live stream")
            << "[live] The stream is downloaded as it comes, until it ends or is stopped"
            << record("Live") << "Live";
        // ffmpeg's kB is rewritten as KiB with the number unchanged. There is no tag, so the
        // status is empty, and the bitrate is not taken for a speed.
        QTest::newRow("ffmpeg recording a stream, in kB")
            << "frame=   40 fps= 20 q=-1.0 size=      37kB time=00:00:03.70 bitrate=  82.5kbits/s"
            << record("", {}, "37KiB") << "";
        QTest::newRow("in KiB, as newer releases write it")
            << "frame=  300 fps= 30 q=-1.0 size=    2048KiB time=00:00:10.00 bitrate= 1.6Mbits/s"
            << record("", {}, "2048KiB") << "";
        QTest::newRow("letter case matters")
            << "[download] 5% OF 3MiB AT 1MiB/s eta 00:01" << record("download") << "download";
    }

    void parse_line()
    {
        QFETCH(QString, line);
        QFETCH(LineRecord, expected);
        QFETCH(QString, status);
        const LineRecord parsed = tessel::parse_line(line);
        QCOMPARE(parsed.status, expected.status);
        QCOMPARE(parsed.percent, expected.percent);
        QCOMPARE(parsed.size, expected.size);
        QCOMPARE(parsed.speed, expected.speed);
        QCOMPARE(parsed.eta, expected.eta);
        // The run's status: "error" once a message spoke of one, else the message's tag.
        QCOMPARE(parsed.state == tessel::TaskState::engine_error ? QString("error") : parsed.status,
                 status);
    }

    // A size as the engine writes it, in a row or kept by an older history.
    void a_size_gives_its_bytes_data()
    {
        using tessel::ByteCount;
        QTest::addColumn<QString>("size");
        QTest::addColumn<std::optional<ByteCount>>("bytes");
        QTest::newRow("bytes") << "512B" << std::optional(ByteCount{512});
        // Fractions are rounded to whole bytes: 2.79 * 1024 = 2856.96 gives 2857, and 12.30 *
        // 1048576 = 12897484.8 below gives 12897485.
        QTest::newRow("a fraction of KiB") << "2.79KiB" << std::optional(ByteCount{2857});
        QTest::newRow("MiB") << "10.00MiB" << std::optional(ByteCount{10 << 20});
        QTest::newRow("GiB, padded") << "  1.50GiB " << std::optional(ByteCount{3LL << 29});
        QTest::newRow("estimated, with a blank")
            << "~ 12.30MiB" << std::optional(ByteCount{12897485, true});
        QTest::newRow("estimated, in the engine's padding")
            << "~   3.00MiB" << std::optional(ByteCount{3 << 20, true});
        QTest::newRow("a blank before the unit") << "7 KiB" << std::optional(ByteCount{7168});
        // MB is taken as 1024 * 1024 bytes, just like MiB.
        QTest::newRow("no i") << "1MB" << std::optional(ByteCount{1 << 20});
        QTest::newRow("TiB") << "1TiB" << std::optional(ByteCount{1LL << 40});
        // A text that is no size gives an empty optional and not zero bytes. The whole text has to
        // match: "3.00MiB/s" is refused for what follows the unit.
        QTest::newRow("none yet") << "-" << std::optional<ByteCount>();
        QTest::newRow("empty") << "" << std::optional<ByteCount>();
        QTest::newRow("unknown") << "Unknown B" << std::optional<ByteCount>();
        QTest::newRow("a point and no fraction") << "3.MiB" << std::optional<ByteCount>();
        QTest::newRow("another unit") << "3.00PiB" << std::optional<ByteCount>();
        QTest::newRow("more after the unit") << "3.00MiB/s" << std::optional<ByteCount>();
        QTest::newRow("a sign") << "-3.00MiB" << std::optional<ByteCount>();
    }

    void a_size_gives_its_bytes()
    {
        QFETCH(QString, size);
        QFETCH(std::optional<tessel::ByteCount>, bytes);
        QCOMPARE(tessel::byte_count_of(size), bytes);
    }

    void parse_error_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("errors");
        const QString refused = "Is Proxy work fine? It seems refused Connection";
        const QString already = "has already been downloaded";

        // The second line holds the phrase again, but the message is already in the list.
        QTest::newRow("refused twice counts once")
            << QStringList{"ERROR: [Errno 111] Connection refused", "Connection refused again"}
            << QStringList{refused};
        QTest::newRow("lower-case phrase ignored")
            << QStringList{"ERROR: connection refused"} << QStringList{};
        QTest::newRow("already downloaded")
            << QStringList{"[download] /v/a.mp4 has already been downloaded"}
            << QStringList{already};
        // Unlike the two fixed messages, this one is taken from the line, so it keeps the quoted
        // name and drops only "ERROR: ".
        QTest::newRow("file being written, named by the line")
            << QStringList{"ERROR: \"/v/a [a].mp4\" is being written by another download"}
            << QStringList{"\"/v/a [a].mp4\" is being written by another download"};
        // The line names the refusal first, yet the other message comes first in the list.
        QTest::newRow("both in one line, table order")
            << QStringList{"Connection refused; has already been downloaded"}
            << QStringList{already, refused};
    }

    void parse_error()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, errors);
        // One list goes through all the lines, so a repeat can be told by what it already holds.
        QStringList collected;
        for (const QString &line : lines)
            tessel::parse_error(line, collected);
        QCOMPARE(collected, errors);
    }
};

QTEST_GUILESS_MAIN(TestProgressParser)
#include "tst_progress_parser.moc"
