/*
 * Checks which failure texts of the engine count as passing and which as lasting, and how long the
 * pause before a new try is. A table of sample texts drives the first test; the second reads the
 * pauses and the line that announces one.
 */
#include "retries.h"

#include <QTest>

class TestRetries : public QObject
{
    Q_OBJECT

private slots:
    // The engine's last error as the row's log keeps it.
    void passing_failures_are_told_from_lasting_ones_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("passing");
        // arg() fills both places of %1 with the same status, so one call gives the whole message.
        const QString webpage = "[generic] Unable to download webpage: HTTP Error %1 (caused by "
                                "<HTTPError %1>)";
        QTest::newRow("refused for now") << webpage.arg("403: Forbidden") << true;
        QTest::newRow("too many requests") << webpage.arg("429: Too Many Requests") << true;
        QTest::newRow("the server's own error")
            << "unable to download video data: HTTP Error 503: Service Unavailable" << true;
        QTest::newRow("timed out")
            << "[generic] Unable to download webpage: The read operation timed out" << true;
        QTest::newRow("reset on Linux")
            << "unable to download video data: [Errno 104] Connection reset by peer" << true;
        QTest::newRow("reset on Windows")
            << "unable to download video data: [WinError 10054] An existing connection was "
               "forcibly closed by the remote host"
            << true;
        QTest::newRow("missing") << webpage.arg("404: Not Found") << false;
        QTest::newRow("an address no extractor takes")
            << "Unsupported URL: http://127.0.0.1/page" << false;
        QTest::newRow("a format the video lacks")
            << "[youtube] abc: Requested format is not available" << false;
        // A connection reset midway (104) counts as passing, while one refused from the start
        // (111) counts as lasting.
        QTest::newRow("refused connection") << "[Errno 111] Connection refused" << false;
        // The text begins like a 403, which would pass, so the status has to be matched as a whole
        // number.
        QTest::newRow("a status among other digits") << "HTTP Error 4030" << false;
        QTest::newRow("nothing said") << "" << false;
    }

    void passing_failures_are_told_from_lasting_ones()
    {
        QFETCH(QString, failure);
        QFETCH(bool, passing);
        QCOMPARE(tessel::is_passing_failure(failure), passing);
    }

    void each_try_waits_twice_as_long()
    {
        // Tries are counted from 1, and the pause doubles with each: 5, then 5 * 2 = 10, then 10 *
        // 2 = 20.
        QCOMPARE(tessel::retry_pause_seconds(1), 5);
        QCOMPARE(tessel::retry_pause_seconds(2), 10);
        QCOMPARE(tessel::retry_pause_seconds(3), 20);
        QCOMPARE(tessel::retrying_text(1, 2, 5), QString("Retrying (1 of 2) in 5 s"));
    }
};

QTEST_GUILESS_MAIN(TestRetries)
#include "tst_retries.moc"
