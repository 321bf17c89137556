/*
 * Checks two ways of writing a string for a reader, each with a table of inputs and exact results.
 * quoted() chooses its quote character by the content and doubles backslashes; shown_path() keeps
 * double quotes and single backslashes. Both escape characters that would not show.
 */
#include "quoted.h"

#include <QDir>
#include <QTest>

class TestQuoted : public QObject
{
    Q_OBJECT

private slots:
    void quoted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("empty") << ""
                               << "''";
        QTest::newRow("plain path") << "/home/me/tessel/settings.json"
                                    << "'/home/me/tessel/settings.json'";
        QTest::newRow("backslashes doubled") << "C:\\Users\\me\\ffmpeg.exe"
                                             << "'C:\\\\Users\\\\me\\\\ffmpeg.exe'";
        // A single quote inside switches the outer quotes to double ones, so nothing needs
        // escaping.
        QTest::newRow("single quote only") << "it's"
                                           << "\"it's\"";
        QTest::newRow("double quote only") << "say \"hi\""
                                           << "'say \"hi\"'";
        // With both kinds inside, the outer quotes stay single: the inner single quote gets a
        // backslash and the double ones stay bare.
        QTest::newRow("both quotes") << "it's \"x\""
                                     << "'it\\'s \"x\"'";
        // Tab and line ends have short escapes; other control characters get two hex digits.
        QTest::newRow("control characters")
            << QString("a\tb\nc\rd") + QChar(0x01) + QChar(0x7f) << "'a\\tb\\nc\\rd\\x01\\x7f'";
        QTest::newRow("printable non-ASCII kept") << "/home/Jérôme/€"
                                                  << "'/home/Jérôme/€'";
        QTest::newRow("invisible characters escaped")
            << QString("a") + QChar(0xa0) + QChar(0x200b) + QChar(0x2028)
            << "'a\\xa0\\u200b\\u2028'";
        QTest::newRow("astral printable kept") << "😀"
                                               << "'😀'";
        // Beyond 0xffff a character is two QChars, yet it must come out as one \U escape of eight
        // digits, not as two halves.
        QTest::newRow("astral private use escaped")
            << QString::fromUcs4(U"\U000F0000") << "'\\U000f0000'";
    }

    void quoted()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(tessel::quoted(text), expected);
    }

    // A path as a box or a row shows it: as the system writes it, in double quotes, with
    // nothing doubled; only what would not show is escaped.
    void shown_path_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a Windows path, backslashes single")
            << "C:\\users\\root\\Vidéos\\目录\\same [same].mp4"
            << "\"C:\\users\\root\\Vidéos\\目录\\same [same].mp4\"";
        // toNativeSeparators() changes slashes on Windows and leaves them elsewhere, so the
        // expected text follows the platform.
        QTest::newRow("slashes as the system writes them")
            << "/home/me/it's.mp4" << '"' + QDir::toNativeSeparators("/home/me/it's.mp4") + '"';
        QTest::newRow("a line end in a title escaped")
            << "a\rb\n" + QString(QChar(0x200b)) << "\"a\\rb\\n\\u200b\"";
    }

    void shown_path()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(tessel::shown_path(path), expected);
    }
};

QTEST_GUILESS_MAIN(TestQuoted)
#include "tst_quoted.moc"
