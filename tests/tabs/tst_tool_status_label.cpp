/*
 * Builds status labels for real, planted and absent programs and checks the text each one settles
 * on. A label asks its program in the background, so most texts are waited for with the QTRY
 * macros. The second test lets its planted script leave a mark in a file, which shows when the
 * program was asked, measured against tessel::quiet_start_ms, and how often.
 */
#include "files.h"
#include "tool_status_label.h"
#include "widgets.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The "Tools" lines of the Setting tab, each filled in once its program has answered.
class TestToolStatusLabel : public QObject
{
    Q_OBJECT

private slots:
    void labels_tell_what_was_found()
    {
        QTemporaryDir dir;
        QVERIFY(write_script(dir.filePath("silent"), "exit 3"));
        // exec puts yes in the shell's place, so the endless writer is the very process the label
        // started.
        QVERIFY(write_script(dir.filePath("flood"), "exec yes 2023.03.04"));
        const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        QVERIFY(!ffmpeg.isEmpty());
        tessel::ToolStatusLabel found("ffmpeg", ffmpeg, nullptr);
        tessel::ToolStatusLabel missing("yt-dlp", "", nullptr);
        tessel::ToolStatusLabel mute("ffprobe", dir.filePath("silent"), nullptr);
        tessel::ToolStatusLabel gone("ffprobe", dir.filePath("gone"), nullptr);
        tessel::ToolStatusLabel flood("yt-dlp", dir.filePath("flood"), nullptr);

        // An empty path leaves nothing to run, so this text stands at once, without a wait.
        QCOMPARE(missing.text(),
                 QString("yt-dlp: not found. Install the yt-dlp package, or put yt-dlp beside "
                         "tessel."));
        QTRY_VERIFY_WITH_TIMEOUT(!found.text().contains("reading"), 10000);
        QVERIFY2(found.text().startsWith("ffmpeg 5.") && found.text().endsWith("(" + ffmpeg + ")"),
                 qPrintable(found.text()));
        // A program that ends without a word and one that cannot start at all lead to the same
        // text.
        QTRY_COMPARE_WITH_TIMEOUT(
            mute.text(), "ffprobe of unknown version (" + dir.filePath("silent") + ")", 10000);
        QTRY_COMPARE_WITH_TIMEOUT(
            gone.text(), "ffprobe of unknown version (" + dir.filePath("gone") + ")", 10000);
        // Only the first line counts, however much follows it.
        QTRY_VERIFY_WITH_TIMEOUT(
            flood.text().startsWith("yt-dlp 2023.03.04 (" + dir.filePath("flood") + "): this"),
            10000);
    }

    void a_label_out_of_sight_asks_after_the_quiet_start_or_once_shown()
    {
        QTemporaryDir dir;
        const QString asked = dir.filePath("asked");
        const QString tool = dir.filePath("tool");
        // Each run appends one newline, a single byte, so the size of the file is the number of
        // runs.
        QVERIFY(write_script(tool, ("echo >> '" + asked + "'; echo 'tool version 1.0'").toUtf8()));
        tessel::ToolStatusLabel hidden("ffmpeg", tool, nullptr);
        QTest::qWait(tessel::quiet_start_ms / 4);
        QVERIFY(!QFile::exists(asked));
        hidden.show();
        QTRY_COMPARE_WITH_TIMEOUT(hidden.text(), "ffmpeg 1.0 (" + tool + ")", 10000);

        // Never shown: the quiet start passes, and it asks once.
        QFile::remove(asked);
        tessel::ToolStatusLabel unseen("ffprobe", tool, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(unseen.text(), "ffprobe 1.0 (" + tool + ")", 10000);
        QCOMPARE(QFile(asked).size(), 1);
    }
};

QTEST_MAIN(TestToolStatusLabel)
#include "tst_tool_status_label.moc"
