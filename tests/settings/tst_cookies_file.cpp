/*
 * Runs engine_cookies over the bytes of small cookie files and checks everything it returns: the
 * cleaned text, the secret values, the numbers of the lines left out and the count of cookies. The
 * _data slot fills a table, and Qt Test calls the slot of the same name once per row, so a new
 * case needs only a new row.
 */
#include "cookies_file.h"

#include <QTest>

class TestCookiesFile : public QObject
{
    Q_OBJECT

private slots:
    void only_cookie_lines_reach_the_engine_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("secrets");
        // Numbers of the input lines dropped from the text, counted from 1.
        QTest::addColumn<QList<int>>("left_out");
        QTest::addColumn<int>("count");
        const QByteArray cookie = "example.com\tTRUE\t/\tTRUE\t1900000000\tsid\tabcdefgh123\n";
        QTest::newRow("a cookie and comments") << "# Netscape HTTP Cookie File\n\n" + cookie
                                               << "# Netscape HTTP Cookie File\n\n" + cookie
                                               << QStringList{"abcdefgh123"} << QList<int>{} << 1;
        QTest::newRow("CRLF line ends, as Windows exports write them")
            << QByteArray("a.com\tFALSE\t/\tFALSE\t0\tx\tlongenough\r\n")
            << QByteArray("a.com\tFALSE\t/\tFALSE\t0\tx\tlongenough\n") << QStringList{"longenough"}
            << QList<int>{} << 1;
        // An empty expiry is accepted, and the "#HttpOnly_" prefix does not turn the line into a
        // comment. The input has no final line break, but the text gets one.
        QTest::newRow("HttpOnly cookie, and a session one with no expiry")
            << QByteArray("#HttpOnly_.a.com\tTRUE\t/\tFALSE\t\ttoken\tTOKENVALUE99")
            << QByteArray("#HttpOnly_.a.com\tTRUE\t/\tFALSE\t\ttoken\tTOKENVALUE99\n")
            << QStringList{"TOKENVALUE99"} << QList<int>{} << 1;
        QTest::newRow("short values are no secret")
            << QByteArray("a.com\tFALSE\t/\tFALSE\t0\tlang\ten\n")
            << QByteArray("a.com\tFALSE\t/\tFALSE\t0\tlang\ten\n") << QStringList{} << QList<int>{}
            << 1;
        QTest::newRow("lines that are not cookies")
            << "a.com sid s3cr3tvalue\n" + cookie +
                   "a.com\tFALSE\t/\tFALSE\tsoon\tsid\tanothersecret\n"
                   "a.com\tFALSE\t/\tFALSE\t0\tsid\n"
            << cookie << QStringList{"abcdefgh123"} << QList<int>{1, 3, 4} << 1;
        const QByteArray two = "a.com\tFALSE\t/\tFALSE\t0\ta\tshortsecret\n"
                               "a.com\tFALSE\t/\tFALSE\t0\tb\tshortsecret-and-more\n";
        // One value begins the other, and the longer must be listed first although the file has it
        // second.
        QTest::newRow("longest secret first")
            << two << two << QStringList{"shortsecret-and-more", "shortsecret"} << QList<int>{}
            << 2;
        QTest::newRow("comments alone: no cookie")
            << QByteArray("# Netscape HTTP Cookie File\n# none yet\n")
            << QByteArray("# Netscape HTTP Cookie File\n# none yet\n") << QStringList{}
            << QList<int>{} << 0;
    }

    void only_cookie_lines_reach_the_engine()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, text);
        QFETCH(QStringList, secrets);
        QFETCH(QList<int>, left_out);
        QFETCH(int, count);
        const tessel::EngineCookies cookies = tessel::engine_cookies(file);
        QCOMPARE(cookies.text, text);
        QCOMPARE(cookies.secrets, secrets);
        QCOMPARE(cookies.left_out, left_out);
        QCOMPARE(cookies.count, count);
    }
};

QTEST_APPLESS_MAIN(TestCookiesFile)
#include "tst_cookies_file.moc"
