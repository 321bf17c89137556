/*
 * Checks the progress worked out from ffmpeg's lines, fed one at a time to an object that
 * remembers what it has seen. The first duration gives the total, and later lines give the time
 * reached and the speed. The share done is time over duration in thousandths, and the time left is
 * the remaining duration divided by the speed.
 */
#include "conversion_progress.h"
#include "files.h"
#include "line_cutter.h"

#include <QTest>

// Progress worked out from lines that ffmpeg 5.1 printed.
class TestConversionProgress : public QObject
{
    Q_OBJECT

private slots:
    void progress_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("permille");        // -1: none
        QTest::addColumn<double>("seconds_left"); // -1: unknown
        QTest::addColumn<QString>("text");

        const QString duration = "  Duration: 00:01:40.00, start: 0.000000, bitrate: 117 kb/s";
        QTest::newRow("nothing yet") << QStringList{} << -1 << -1.0 << "";
        // A duration without a time gives no progress at all, which is not the same as 0%.
        QTest::newRow("duration alone") << QStringList{duration} << -1 << -1.0 << "";
        // 100 s remain at 0.125 times real time: 100 / 0.125 = 800 s, shown as 13:20.
        QTest::newRow("first frame at a slow start")
            << QStringList{duration, "frame=    1 fps=0.0 q=0.0 size=       4kB "
                                     "time=00:00:00.00 bitrate=17088.0kbits/s speed=0.125x"}
            << 0 << 800.0 << "0% - 13:20 left";
        // 25 of 100 s is 250 thousandths. The other 75 s at double speed take 37.5 s, shown
        // rounded as 0:38. The padding after "speed=" must be skipped.
        QTest::newRow("a quarter at twice the speed")
            << QStringList{duration, "frame=  750 fps= 60 q=28.0 size=     256kB "
                                     "time=00:00:25.00 bitrate=  83.9kbits/s speed=   2x"}
            << 250 << 37.5 << "25% - 0:38 left";
        // The share needs no speed, so it is still shown and only the time left is dropped.
        QTest::newRow("speed unknown")
            << QStringList{duration, "size=     512kB time=00:00:50.00 bitrate=  83.9kbits/s "
                                     "speed=N/A"}
            << 500 << -1.0 << "50%";
        // At 100.01 of 100 s the remainder would be negative, so the time left is held at 0.
        QTest::newRow("last line a little past the end")
            << QStringList{duration, "frame=   90 fps=0.0 q=-1.0 Lsize=      24kB "
                                     "time=00:01:40.01 bitrate=  64.9kbits/s speed=  13x"}
            << 1000 << 0.0 << "100% - 0:00 left";
        // Against the second duration this would be 100%. The first one stays, so it is 10 of 100
        // s.
        QTest::newRow("a second input's duration does not count")
            << QStringList{duration, "  Duration: 00:00:10.00, start: 0.000000, bitrate: 1 kb/s",
                           "size=  1kB time=00:00:10.00 bitrate= 1kbits/s speed=1x"}
            << 100 << 90.0 << "10% - 1:30 left";
        // 5400 s remain at half speed, which makes 10800 s. Hours appear in the text only when
        // there are some.
        QTest::newRow("hours")
            << QStringList{"  Duration: 02:00:00.00, start: 0.000000, bitrate: 1 kb/s",
                           "size=  1kB time=00:30:00.00 bitrate= 1kbits/s speed=0.5x"}
            << 250 << 10800.0 << "25% - 3:00:00 left";
        QTest::newRow("no duration (a live input)")
            << QStringList{"  Duration: N/A, start: 0.000000, bitrate: N/A",
                           "size=  1kB time=00:00:10.00 bitrate= 1kbits/s speed=1x"}
            << -1 << -1.0 << "";
        QTest::newRow("time not yet known")
            << QStringList{duration, "frame=    0 fps=0.0 q=0.0 size=       0kB time=N/A "
                                     "bitrate=N/A speed=N/A"}
            << -1 << -1.0 << "";
    }

    void progress()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, permille);
        QFETCH(double, seconds_left);
        QFETCH(QString, text);
        tessel::ConversionProgress conversion;
        // The order matters: a time can be turned into a share only once the duration is known.
        for (const QString &line : lines)
            conversion.feed(line);
        // The getters return empty optionals when there is nothing to tell, and -1 stands for that
        // in the table.
        QCOMPARE(conversion.permille().value_or(-1), permille);
        QCOMPARE(conversion.seconds_left().value_or(-1.0), seconds_left);
        QCOMPARE(conversion.text(), text);
    }

    void a_recorded_conversion_ends_short_of_its_duration()
    {
        // Fed as the converter reads a real ffmpeg 5.1 run: cut into lines, each trimmed. Its
        // last time is the last frame's start, so the converter itself shows the end.
        tessel::ConversionProgress progress;
        tessel::LineCutter cutter;
        cutter.feed(read_all(TESSEL_FIXTURES "/transcripts/ffmpeg-5.1/to_mkv.out"),
                    [&progress](QByteArrayView piece) {
                        // Trimming takes the indent off the duration line, so feed() must accept
                        // it without the leading spaces it has in the table above.
                        if (const QString line = QString::fromUtf8(piece).trimmed();
                            !line.isEmpty())
                            progress.feed(line);
                    });
        // The share stays at 960 because nothing here tells the object that ffmpeg has ended.
        QCOMPARE(progress.permille(), std::optional(960));
        QCOMPARE(progress.text(), QString("96% - 0:00 left"));
    }
};

QTEST_GUILESS_MAIN(TestConversionProgress)
#include "tst_conversion_progress.moc"
