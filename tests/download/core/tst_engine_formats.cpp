/*
 * Checks how the engine's JSON description of a video becomes a list of formats, and which request
 * fetches each one. One test follows a mixed list through format_kind() and format_request(), the
 * other feeds input that must give a reason instead of a list.
 */
#include "engine_formats.h"

#include <QTest>

class TestEngineFormats : public QObject
{
    Q_OBJECT

private slots:
    // Each kind of format, as the engine describes them, and what is asked for to get it. A
    // direct link's codecs are unknown: as for the engine, it may hold both.
    void formats_and_what_each_asks_for()
    {
        // The fifth entry has no format_id and is left out, so four formats remain.
        const auto formats = tessel::formats_in_engine_json(
            R"({"id": "x", "title": "x", "formats": [
                {"format_id": "a", "ext": "m4a", "vcodec": "none", "acodec": "mp4a.40.2",
                 "tbr": 128.2, "filesize": 1000},
                {"format_id": "v480", "ext": "mp4", "vcodec": "avc1.4d401e", "acodec": "none",
                 "width": 854, "height": 480, "filesize_approx": 2048.7, "format_note": "480p"},
                {"format_id": "both", "ext": "mp4", "vcodec": "avc1", "acodec": "mp4a",
                 "width": 1280, "height": 720},
                {"format_id": "direct", "ext": "mp4", "vcodec": null},
                {"ext": "mp4"}]})");
        QVERIFY2(formats, qPrintable(formats.reason()));
        QCOMPARE(formats->size(), 4);
        QStringList kinds, requests;
        for (const tessel::EngineFormat &format : *formats) {
            kinds << tessel::format_kind(format);
            requests << tessel::format_request(format);
        }
        QCOMPARE(kinds,
                 (QStringList{"audio only", "video only", "video and audio", "video and audio"}));
        // A format without sound is asked for with the best audio added, or alone if that cannot
        // be had: "v480+ba/v480". The others go by their id alone.
        QCOMPARE(requests, (QStringList{"a", "v480+ba/v480", "both", "direct"}));
        const tessel::EngineFormat &video = (*formats)[1];
        QCOMPARE(video.width, 854);
        QCOMPARE(video.height, 480);
        // With no exact filesize the approximate one counts, its fraction cut off: 2048.7 gives
        // 2048.
        QCOMPARE(video.size, qint64(2048));
        QCOMPARE(video.note, QString("480p"));
        QCOMPARE((*formats)[0].size, qint64(1000));
        QCOMPARE((*formats)[0].kbit_rate, 128.2);
    }

    void what_lists_no_format_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Only a part of the message, as the test looks for it with contains().
        QTest::addColumn<QString>("reason");
        QTest::newRow("no JSON") << QByteArray("ERROR: no") << "yt-dlp gave no description";
        QTest::newRow("a playlist")
            << QByteArray(R"({"_type": "playlist", "entries": [{"formats": []}]})")
            << "several videos";
        QTest::newRow("no formats")
            << QByteArray(R"({"id": "x", "formats": []})") << "offers no format";
    }

    void what_lists_no_format()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, reason);
        const auto formats = tessel::formats_in_engine_json(json);
        QVERIFY(!formats);
        QVERIFY2(formats.reason().contains(reason), qPrintable(formats.reason()));
    }
};

// Parsing needs neither an event loop nor an application object.
QTEST_APPLESS_MAIN(TestEngineFormats)
#include "tst_engine_formats.moc"
