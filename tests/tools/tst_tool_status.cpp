/*
 * Checks the two steps behind a tool's status line as plain functions, with no program run.
 * version_of() picks the version out of what a program printed, and tool_status() makes the line
 * from name, path and version. Each test takes its rows from the function of the same name ending
 * in _data.
 */
#include "programs.h"
#include "tool_status.h"

#include <QDate>
#include <QTest>

// The "Tools" lines of the Setting tab.
class TestToolStatus : public QObject
{
    Q_OBJECT

private slots:
    void version_of_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("version");
        // yt-dlp prints the bare version; the other tools put words before it and more text after
        // it.
        QTest::newRow("yt-dlp") << QByteArray("2023.03.04\n") << "2023.03.04";
        QTest::newRow("ffmpeg") << QByteArray("ffmpeg version 5.1.8-0+deb12u1 Copyright (c) "
                                              "2000-2025 the FFmpeg developers\nbuilt with gcc\n")
                                << "5.1.8-0+deb12u1";
        QTest::newRow("ffprobe") << QByteArray("ffprobe version n6.1 Copyright (c) 2007-2023\n")
                                 << "n6.1";
        // The second line holds a version too, that of v8, and must not be the one taken.
        QTest::newRow("deno") << QByteArray(
                                     "deno 2.9.6 (stable, release, x86_64-unknown-linux-gnu)\n"
                                     "v8 15.0.245.2-rusty\n")
                              << "2.9.6";
        QTest::newRow("nothing") << QByteArray() << "";
    }

    // An engine older than 90 days is said to be so; deno not found says what it is for.
    void lines_say_what_to_do_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("line");
        // The dates are counted back from today, so the rows keep their meaning whenever they run.
        const QDate today = QDate::currentDate();
        const QString fresh = today.addDays(-90).toString("yyyy.MM.dd");
        // One day over the limit. For 90 days the line ends after the path; for 91 it goes on with
        // the engine's date and the advice.
        const QDate old = today.addDays(-91);
        QTest::newRow("an engine of 90 days") << "yt-dlp"
                                              << "/e" << fresh << "yt-dlp " + fresh + " (/e)";
        // The digits after the date stay in the version shown but are no part of the date, which
        // is written as year-month-day with hyphens.
        QTest::newRow("an engine of 91 days")
            << "yt-dlp"
            << "/e" << old.toString("yyyy.MM.dd") + ".123456"
            << "yt-dlp " + old.toString("yyyy.MM.dd") + ".123456 (/e): this yt-dlp is from " +
                   old.toString(Qt::ISODate) + "; sites change often: press \"" +
                   tessel::tools_button_label() + "\".";
        // Without a date there is no age to tell, so the line gives no advice.
        QTest::newRow("an engine of no known date") << "yt-dlp"
                                                    << "/e"
                                                    << "nightly"
                                                    << "yt-dlp nightly (/e)";
        QTest::newRow("deno") << "deno"
                              << "/d"
                              << "2.9.6"
                              << "deno 2.9.6 (/d)";
        // An empty path means not found, whatever the version says.
        QTest::newRow("no deno")
            << "deno"
            << ""
            << ""
            << "deno: not found. Some sites, YouTube among them, need it to run their "
               "JavaScript: press \"" +
                   tessel::tools_button_label() + "\".";
    }

    void lines_say_what_to_do()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QString, version);
        QFETCH(QString, line);
        QCOMPARE(tessel::tool_status(name, path, version), line);
    }

    void version_of()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, version);
        QCOMPARE(tessel::version_of(output), version);
    }
};

QTEST_MAIN(TestToolStatus)
#include "tst_tool_status.moc"
