/*
 * Checks how the program splits and joins paths, where it keeps its files, and which yt-dlp,
 * ffmpeg and ffprobe it picks. The search tests plant scripts in temporary folders, point PATH at
 * one of them and compare what find_programs() returns. PATH and the working folder belong to the
 * whole process, so they are saved when the test object is made and put back after each test. The
 * home folder is replaced once, before the first test, which keeps the real tools folder out of
 * the results.
 */
#include "files.h"
#include "home.h"
#include "paths.h"
#include "programs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestPrograms : public QObject
{
    Q_OBJECT

    QByteArray saved_path_ = qgetenv("PATH");
    // Read while the object is built, before a test has had the chance to change it.
    QString saved_cwd_ = QDir::currentPath();
    // Its tools folder holds nothing unless a test puts it there.
    QTemporaryDir home_;

private slots:
    void initTestCase() { home::use(home_.path()); }

    // Qt Test calls this after every row, also after one that failed. A failed QVERIFY returns
    // from the test at once, so restoring at the end of the tests themselves would be skipped.
    void cleanup()
    {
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
        // The separator stays here: cutting it off would leave the empty text that stands for a
        // bare name.
        QTest::newRow("root") << "/tessel"
                              << "/";
        // Both separators go, not just the last one, which would leave "a/".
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
        // No separator is put in front: "/ffmpeg" would name a file in the root folder.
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

    void portable_copies_keep_their_files_beside_them_data()
    {
        QTest::addColumn<QString>("beside");
        QTest::addColumn<bool>("portable");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("a file named portable") << "portable" << true;
        // The slash at the end tells the test to make a folder; the next row plants a plain file
        // of the same name, which does not count.
        QTest::newRow("a folder named data") << "data/" << true;
        QTest::newRow("a file named data") << "data" << false;
    }

    void portable_copies_keep_their_files_beside_them()
    {
        QFETCH(QString, beside);
        QFETCH(bool, portable);
        // Made anew for each row, so what one row plants is not there for the next.
        const QTemporaryDir program_folder;
        if (beside.endsWith('/'))
            QVERIFY(QDir(program_folder.path()).mkdir(beside.chopped(1)));
        else if (!beside.isEmpty())
            QVERIFY(QFile(program_folder.filePath(beside)).open(QIODevice::WriteOnly));
        QCOMPARE(tessel::app_folder_for(program_folder.path()),
                 portable ? program_folder.filePath("data") : home_.filePath("tessel"));
        // The tests' own folder holds neither.
        QCOMPARE(tessel::app_folder(), home_.filePath("tessel"));
        // The tools folder lies inside the app folder, so a portable copy would carry its tools
        // along.
        QCOMPARE(tessel::tools_folder(), home_.filePath("tessel/tools"));
    }

    void beside_the_program_wins_over_the_search_path()
    {
        QTemporaryDir beside, on_path;
        for (const char *name : {"yt-dlp", "ffmpeg"})
            QVERIFY(write_script(beside.filePath(name), ""));
        for (const char *name : {"yt-dlp", "ffmpeg", "ffprobe"})
            QVERIFY(write_script(on_path.filePath(name), ""));
        // PATH is replaced, not extended, so programs installed on this machine cannot be picked.
        qputenv("PATH", QFile::encodeName(on_path.path()));

        const tessel::Programs found = tessel::find_programs(beside.filePath("tessel"));
        QCOMPARE(found.engine, beside.filePath("yt-dlp"));
        QCOMPARE(found.ffmpeg, beside.filePath("ffmpeg"));
        // Each tool is looked up by itself: ffprobe comes from the search path although ffmpeg was
        // found beside the program.
        QCOMPARE(found.ffprobe, on_path.filePath("ffprobe"));
    }

    void only_executable_files_count_data()
    {
        QTest::addColumn<QString>("planted"); // what stands beside the program as "ffmpeg"
        QTest::addColumn<bool>("used");
        QTest::newRow("executable file") << "script" << true;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("file that is not executable") << "data" << false;
    }

    void only_executable_files_count()
    {
        QFETCH(QString, planted);
        QFETCH(bool, used);
        QTemporaryDir beside, on_path;
        const QString ffmpeg = beside.filePath("ffmpeg");
        if (planted == "script") {
            QVERIFY(write_script(ffmpeg, ""));
        } else if (planted == "folder") {
            QVERIFY(QDir(beside.path()).mkdir("ffmpeg"));
        } else {
            // Opening for writing creates an empty file without the right to execute it.
            QFile file(ffmpeg);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(write_script(on_path.filePath("ffmpeg"), ""));
        qputenv("PATH", QFile::encodeName(on_path.path()));

        const tessel::Programs found = tessel::find_programs(beside.filePath("tessel"));
        // An unfit file beside the program does not end the search; it goes on to PATH.
        QCOMPARE(found.ffmpeg, used ? ffmpeg : on_path.filePath("ffmpeg"));
    }

    void working_folder_is_not_searched_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("bare program name") << QByteArray("/nonexistent");
        // Unix shells read an empty entry as the working folder, which is just what must not
        // happen here.
        QTest::newRow("empty search path entry") << QByteArray("/nonexistent::");
        QTest::newRow("relative search path entry") << QByteArray(".");
    }

    void working_folder_is_not_searched()
    {
        QFETCH(QByteArray, path);
        QTemporaryDir cwd;
        QVERIFY(write_script(cwd.filePath("ffmpeg"), ""));
        QVERIFY(write_script(cwd.filePath("ffprobe"), ""));
        QVERIFY(QDir::setCurrent(cwd.path()));
        qputenv("PATH", path);

        // A bare name has an empty folder part, as folder_part() shows, and that must not be taken
        // for the working folder, where both scripts lie.
        const tessel::Programs found = tessel::find_programs("tessel");
        QCOMPARE(found.ffmpeg, QString());
        QCOMPARE(found.ffprobe, QString());
    }

    void missing_tools_are_empty_text()
    {
        QTemporaryDir beside, on_path;
        QVERIFY(write_script(on_path.filePath("ffmpeg"), ""));
        qputenv("PATH", QFile::encodeName(on_path.path()));

        // One tool missing leaves the other one found.
        const tessel::Programs found = tessel::find_programs(beside.filePath("tessel"));
        QCOMPARE(found.ffmpeg, on_path.filePath("ffmpeg"));
        QCOMPARE(found.ffprobe, QString());

        qputenv("PATH", "/nonexistent");
        const tessel::Programs none = tessel::find_programs(beside.filePath("tessel"));
        QCOMPARE(none.ffmpeg, QString());
        QCOMPARE(none.ffprobe, QString());
    }
};

QTEST_GUILESS_MAIN(TestPrograms)
#include "tst_programs.moc"
