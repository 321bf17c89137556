/*
 * Checks how a list of arguments is joined into one Windows command line, with quotes and
 * backslashes added so that splitting it gives the same list.
 */
#include "command_line.h"

#include <QTest>

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void windows_command_line_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << QStringList{"-i", "in.mp4"} << "-i in.mp4";
        // Without the pair of quotes the empty argument would vanish.
        QTest::newRow("empty argument") << QStringList{"a", "", "b"} << "a \"\" b";
        QTest::newRow("space") << QStringList{"C:\\My Videos\\a.mp4"} << "\"C:\\My Videos\\a.mp4\"";
        QTest::newRow("tab") << QStringList{"a\tb"} << "\"a\tb\"";
        QTest::newRow("inner quote") << QStringList{"say \"hi\""} << "\"say \\\"hi\\\"\"";
        // Two backslashes before a quote become four, and a fifth escapes the quote.
        QTest::newRow("backslashes before a quote") << QStringList{"a\\\\\"b"} << "a\\\\\\\\\\\"b";
        // The last backslash is doubled, or it would escape the closing quote.
        QTest::newRow("backslashes at the end, quoted")
            << QStringList{"C:\\dir x\\"} << "\"C:\\dir x\\\\\"";
        QTest::newRow("backslashes at the end, bare") << QStringList{"C:\\dir\\"} << "C:\\dir\\";
        QTest::newRow("backslashes inside") << QStringList{"a\\\\b"} << "a\\\\b";
    }

    void windows_command_line()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, line);
        QCOMPARE(tessel::windows_command_line(arguments), line);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
