/*
 * Checks how the paths of ffmpeg and ffprobe are found, first beside the program and then along
 * PATH. Two table-driven tests treat the path helpers as plain text functions. The others plant
 * scripts in temporary folders, set PATH, call find_ffmpeg with a made-up program path and read
 * the outcome back through ffmpeg() and ffprobe(). PATH and the current folder belong to the whole
 * process, so every change to them is undone after each test.
 */
#include "files.h"
#include "settings.h"
#include "tools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestTools : public QObject
{
    Q_OBJECT

    QByteArray saved_path_ = qgetenv("PATH");
    QString saved_cwd_ = QDir::currentPath();

private slots:
    void cleanup()
    {
        // Runs after a failed test too, so a narrowed PATH or a deleted current folder does not
        // reach the next one.
        qputenv("PATH", saved_path_);
        QDir::setCurrent(saved_cwd_);
    }

    void folder_part_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::newRow("absolute") << "/usr/bin/tessel"
                                  << "/usr/bin";
        QTest::newRow("bare name") << "tessel"
                                   << "";
        QTest::newRow("relative") << "./tessel"
                                  << ".";
        // Cutting before the last separator would leave "", which stands for a bare name; the root
        // has to stay "/".
        QTest::newRow("root") << "/tessel"
                              << "/";
        // The whole run of separators goes: "a", not "a/".
        QTest::newRow("doubled separators") << "a//b"
                                            << "a";
        QTest::newRow("empty") << ""
                               << "";
    }

    void folder_part()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QCOMPARE(tessel::folder_part(path), folder);
    }

    void join_path_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("joined");
        QTest::newRow("empty folder") << ""
                                      << "ffmpeg";
        QTest::newRow("folder") << "/opt/t"
                                << "/opt/t/ffmpeg";
        QTest::newRow("folder ending in separator") << "/"
                                                    << "/ffmpeg";
    }

    void join_path()
    {
        QFETCH(QString, folder);
        QFETCH(QString, joined);
        QCOMPARE(tessel::join_path(folder, "ffmpeg"), joined);
    }

    void beside_the_program_wins_over_the_search_path()
    {
        QTemporaryDir beside, on_path;
        QVERIFY(write_script(beside.filePath("ffmpeg"), ""));
        QVERIFY(write_script(on_path.filePath("ffmpeg"), ""));
        QVERIFY(write_script(on_path.filePath("ffprobe"), ""));
        qputenv("PATH", QFile::encodeName(on_path.path()));

        // No file "tessel" exists there: only the folder part of the path counts. The two tools
        // are looked up separately, so each may come from another place.
        tessel::settings::find_ffmpeg(beside.filePath("tessel"));
        QCOMPARE(tessel::settings::ffmpeg(), beside.filePath("ffmpeg"));
        QCOMPARE(tessel::settings::ffprobe(), on_path.filePath("ffprobe"));
    }

    void bare_program_name_looks_in_the_current_folder()
    {
        QTemporaryDir cwd;
        QVERIFY(write_script(cwd.filePath("ffprobe"), ""));
        // Not executable: beside the program any entry of that name counts.
        QVERIFY(QDir(cwd.path()).mkdir("ffmpeg"));
        QVERIFY(QDir::setCurrent(cwd.path()));
        qputenv("PATH", "/nonexistent");

        // A bare name has the folder part "", and joining onto that gives "ffmpeg" without "./",
        // hence the relative results.
        tessel::settings::find_ffmpeg("tessel");
        QCOMPARE(tessel::settings::ffmpeg(), QString("ffmpeg"));
        QCOMPARE(tessel::settings::ffprobe(), QString("ffprobe"));
    }

    void missing_tools_are_empty_text()
    {
        QTemporaryDir beside, on_path;
        QVERIFY(write_script(on_path.filePath("ffmpeg"), ""));
        qputenv("PATH", QFile::encodeName(on_path.path()));

        tessel::settings::find_ffmpeg(beside.filePath("tessel"));
        QCOMPARE(tessel::settings::ffmpeg(), on_path.filePath("ffmpeg"));
        QCOMPARE(tessel::settings::ffprobe(), QString());

        qputenv("PATH", "/nonexistent");
        // A second search has to replace the ffmpeg path of the first with empty text, not keep
        // it.
        tessel::settings::find_ffmpeg(beside.filePath("tessel"));
        QCOMPARE(tessel::settings::ffmpeg(), QString());
        QCOMPARE(tessel::settings::ffprobe(), QString());
    }
};

QTEST_GUILESS_MAIN(TestTools)
#include "tst_tools.moc"
