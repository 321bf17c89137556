/*
 * Checks that the download history survives being written as JSON and read again, and what becomes
 * of it when it cannot. Rows go through history_json and parse_history in memory, and through
 * save_history and load_history by way of a temporary folder. Work that was queued or running
 * comes back as stopped, without its tag. A file that cannot be read is moved aside with a reason,
 * while a missing one counts as an empty history. rows_within trims a list so that its JSON stays
 * within a limit.
 */
#include "files.h"
#include "history.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using tessel::ByteCount;
using tessel::HistoryProgress;
using tessel::HistoryRow;
using tessel::TaskState;

class TestHistory : public QObject
{
    Q_OBJECT

private slots:
    // An ended state keeps its tag, as Download-Error does; queued and engine both turn into
    // stopped, and the tag "download" comes back empty.
    void rows_come_back_as_they_were_kept_data()
    {
        QTest::addColumn<TaskState>("state"); // when the file was written
        QTest::addColumn<QString>("tag");
        QTest::addColumn<TaskState>("comes_back"); // as the next start shows it
        QTest::addColumn<QString>("tag_back");
        QTest::newRow("succeeded") << TaskState::succeeded << "" << TaskState::succeeded << "";
        QTest::newRow("failed") << TaskState::failed << "" << TaskState::failed << "";
        QTest::newRow("stopped") << TaskState::stopped << "" << TaskState::stopped << "";
        QTest::newRow("engine error") << TaskState::engine_error << "Download-Error"
                                      << TaskState::engine_error << "Download-Error";
        QTest::newRow("downloading") << TaskState::engine << "download" << TaskState::stopped << "";
        QTest::newRow("queued") << TaskState::queued << "" << TaskState::stopped << "";
    }

    void rows_come_back_as_they_were_kept()
    {
        QFETCH(TaskState, state);
        QFETCH(QString, tag);
        QFETCH(TaskState, comes_back);
        QFETCH(QString, tag_back);
        // The first size is an estimate, 8 << 20 = 8388608 bytes with the flag set, and must keep
        // both. The second row has a non-ASCII letter, quotes and a backslash, which have to
        // survive the JSON, and a "-" size with no byte count.
        const QList<HistoryRow> rows = {
            {"http://a/1", "/v/My Videos", {state, tag, "~8.00MiB", ByteCount{8 << 20, true}}},
            {"http://b/ü?x=\"1\"", "C:\\Videos", {TaskState::succeeded, "", "-"}}};
        const auto parsed = tessel::parse_history(tessel::history_json(rows));
        QVERIFY(parsed);
        QCOMPARE(parsed->size(), 2);
        QCOMPARE(parsed->at(0),
                 (HistoryRow{"http://a/1",
                             "/v/My Videos",
                             {comes_back, tag_back, "~8.00MiB", ByteCount{8 << 20, true}}}));
        QCOMPARE(parsed->at(1), rows[1]);
    }

    // Before the states had names, the file kept the Status cell's text and the sizes as text.
    void a_file_of_status_texts_reads_as_before_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<TaskState>("state");
        QTest::addColumn<QString>("tag");
        QTest::newRow("succeeded") << "Succeed" << TaskState::succeeded << "";
        QTest::newRow("failed") << "Failed" << TaskState::failed << "";
        QTest::newRow("stopped") << "Stopped" << TaskState::stopped << "";
        QTest::newRow("engine error")
            << "Download-Error" << TaskState::engine_error << "Download-Error";
        QTest::newRow("downloading") << "download" << TaskState::stopped << "";
        QTest::newRow("queued") << "Queued" << TaskState::stopped << "";
        QTest::newRow("not yet heard from") << "Start" << TaskState::stopped << "";
        QTest::newRow("no status") << "" << TaskState::stopped << "";
    }

    void a_file_of_status_texts_reads_as_before()
    {
        QFETCH(QString, status);
        QFETCH(TaskState, state);
        QFETCH(QString, tag);
        // No byte counts are given here, so they have to come from the size texts: "~3.00MiB"
        // gives 3 << 20 = 3145728 with the estimate flag, "1.00MiB" gives 1048576 without it.
        const auto parsed = tessel::parse_history(
            "{\"rows\": [{\"url\": \"http://list\", \"folder\": \"/v\", \"status\": \"" +
            status.toUtf8() +
            "\", \"size\": \"~3.00MiB\", \"videos\": [{\"place\": 1, \"file\": "
            "\"a.mp4\", \"status\": \"Succeed\", \"size\": \"1.00MiB\"}]}]}");
        QVERIFY(parsed);
        QCOMPARE(parsed->at(0),
                 (HistoryRow{
                     "http://list",
                     "/v",
                     {state, tag, "~3.00MiB", ByteCount{3 << 20, true}},
                     {{1, "a.mp4", {TaskState::succeeded, "", "1.00MiB", ByteCount{1 << 20}}}}}));
    }

    // A playlist keeps its videos; a file of single videos reads as before they were kept.
    void a_playlist_comes_back_with_its_videos()
    {
        const HistoryProgress stopped{TaskState::stopped};
        // Places 2 and 3 were not finished, so they come back stopped with the file and size they
        // had, while 1 and 4 keep their ended states. The list itself was running at 2/4 and stops
        // too.
        const QList<HistoryRow> rows = {
            {"http://list",
             "/v",
             {TaskState::engine, "2/4", "~3.00MiB", ByteCount{3 << 20, true}},
             {{1, "a.mp4", {TaskState::succeeded, "", "1.00MiB", ByteCount{1 << 20}}},
              {2, "", {TaskState::queued}},
              {3, "c.mp4", {TaskState::engine, "download", "2.00MiB", ByteCount{2 << 20}}},
              {4, "d.mp4", {TaskState::failed}}}},
            {"http://single", "/v", {TaskState::succeeded, "", "1.00MiB", ByteCount{1 << 20}}}};
        const QByteArray json = tessel::history_json(rows);
        const auto parsed = tessel::parse_history(json);
        QVERIFY(parsed);
        QCOMPARE(parsed->at(0).progress.state, TaskState::stopped);
        QCOMPARE(parsed->at(0).videos,
                 (QList<tessel::HistoryVideo>{
                     {1, "a.mp4", {TaskState::succeeded, "", "1.00MiB", ByteCount{1 << 20}}},
                     {2, "", stopped},
                     {3, "c.mp4", {TaskState::stopped, "", "2.00MiB", ByteCount{2 << 20}}},
                     {4, "d.mp4", {TaskState::failed}}}));
        QCOMPARE(parsed->at(1), rows[1]);
        QVERIFY(!tessel::history_json({rows[1]}).contains("videos"));
        // A video without a place of its own is left out, the others kept.
        const auto lenient =
            tessel::parse_history("{\"rows\": [{\"url\": \"http://list\", "
                                  "\"videos\": [{\"file\": \"x\"}, 7, {\"place\": 2}]}]}");
        // The first entry has no place and 7 is no object. The third has only its place, so its
        // file is empty and its missing status reads as stopped.
        QVERIFY(lenient);
        QCOMPARE(lenient->at(0).videos, (QList<tessel::HistoryVideo>{{2, "", stopped}}));
        // Places out of order or repeated, as no playlist has them, come back in order, once:
        // looked up by halves, [2, 1] had Resume run the engine again and again.
        const auto unsorted = tessel::parse_history(
            "{\"rows\": [{\"url\": \"http://list\", \"videos\": [{\"place\": 2, \"file\": \"b\"}, "
            "{\"place\": 1}, {\"place\": 2, \"file\": \"again\"}]}]}");
        QVERIFY(unsorted);
        // Of the two entries at place 2 the first one read wins, so the file is "b" and not
        // "again".
        QCOMPARE(unsorted->at(0).videos,
                 (QList<tessel::HistoryVideo>{{1, "", stopped}, {2, "b", stopped}}));
    }

    void a_damaged_file_is_set_aside_data()
    {
        // One bad row refuses the whole file: the case without address has a good row before the
        // faulty one, and still nothing loads.
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("{\"rows\": [");
        QTest::newRow("a list") << QByteArray("[]");
        QTest::newRow("rows not a list") << QByteArray("{\"rows\": {}}");
        QTest::newRow("a row not an object") << QByteArray("{\"rows\": [1]}");
        QTest::newRow("a row without address")
            << QByteArray("{\"rows\": [{\"url\": \"http://a\"}, {\"folder\": \"/v\"}]}");
        // The length is given because the bytes start with a zero, at which a QByteArray made from
        // the bare literal would end.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe", 3);
    }

    void a_damaged_file_is_set_aside()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir folder;
        const QString path = folder.filePath("history.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // An older damaged file gives way to this one.
        QFile older(path + ".damaged");
        // It is left empty so that the comparison of bytes at the end tells the two files apart;
        // in the "empty" case both hold nothing.
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.close();

        const auto load = tessel::load_history(path);
        QVERIFY(!load);
        // Named as the system writes them.
        const QString shown = QDir::toNativeSeparators(path);
        QVERIFY2(load.reason().contains('"' + shown + '"') &&
                     load.reason().contains('"' + shown + ".damaged\""),
                 qPrintable(load.reason()));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(read_all(path + ".damaged"), bytes);
    }

    // A folder cannot be read as a file, yet it is treated like a damaged one: renamed as it is,
    // with a reason given.
    void a_folder_in_its_place_is_set_aside()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("history.json");
        QVERIFY(QDir(folder.path()).mkdir("history.json"));
        const auto load = tessel::load_history(path);
        QVERIFY(!load);
        QVERIFY(!load.reason().isEmpty());
        QVERIFY(QFileInfo(path + ".damaged").isDir());
    }

    // A missing file is success with no rows. A file that exists but holds no bytes is refused
    // instead, as the "empty" case above shows.
    void no_file_is_no_history()
    {
        QTemporaryDir folder;
        const auto load = tessel::load_history(folder.filePath("history.json"));
        QVERIFY(load);
        QVERIFY(load->isEmpty());
    }

    void a_history_keeps_what_it_can_read_back_data()
    {
        // Rows of about 110 bytes each as the file keeps them; "-" running, "+" ended.
        QTest::addColumn<QString>("rows");
        QTest::addColumn<int>("most_bytes");
        QTest::addColumn<QString>("kept");
        QTest::newRow("all fit") << "+a -b +c" << 4096 << "+a -b +c";
        // Five rows come to about 550 bytes. Without a there are still about 440, so c goes too
        // and the three left, about 330, fit into 400. The running b stays although it is older
        // than c.
        QTest::newRow("the oldest ended go first") << "+a -b +c +d +e" << 400 << "-b +d +e";
        // Only one row fits into 180. The ended d goes first although it is the newest, then the
        // running a and b, the oldest first.
        QTest::newRow("then the oldest running") << "-a -b -c +d" << 180 << "-c";
        QTest::newRow("nothing fits") << "+a -b" << 10 << "";
    }

    void a_history_keeps_what_it_can_read_back()
    {
        QFETCH(QString, rows);
        QFETCH(int, most_bytes);
        QFETCH(QString, kept);
        // Turns marks into rows: "+a" becomes a succeeded row whose address ends in twenty a's,
        // and an empty text gives no rows. Input and expected list are built alike, so the
        // comparison also shows that the rows left are unchanged and in their old order.
        const auto rows_of = [](const QString &marks) {
            QList<HistoryRow> made;
            for (const QString &mark : marks.split(' ', Qt::SkipEmptyParts))
                made.append({"http://host/" + mark.mid(1).repeated(20),
                             "/v",
                             {mark[0] == '+' ? TaskState::succeeded : TaskState::engine,
                              mark[0] == '+' ? "" : "download", "1.00MiB", ByteCount{1 << 20}}});
            return made;
        };
        const QList<HistoryRow> within = tessel::rows_within(rows_of(rows), most_bytes);
        QCOMPARE(within, rows_of(kept));
        // {"rows":[]} alone is 11 bytes, more than the 10 of the last case, so an empty result is
        // let through.
        QVERIFY(tessel::history_json(within).size() <= most_bytes || within.isEmpty());
    }

    // The file's limit holds 300,000 finished rows of a site's usual address.
    void a_long_history_fits_the_limit()
    {
        const HistoryRow row{"https://videos.example/watch?v=dQw4w9WgXcQ&list=PL0123456789",
                             "/home/someone/Videos",
                             {TaskState::succeeded, "", "123.45MiB", ByteCount{129446707}}};
        // Taking away the JSON of an empty history leaves the cost of one row without the wrapping
        // around the list. It is a qint64, so the product with 300000 is not worked out in int.
        const qint64 one = tessel::history_json({row}).size() - tessel::history_json({}).size();
        QVERIFY2(one * 300000 <= tessel::max_history_size, qPrintable(QString::number(one)));
    }

    void saved_rows_load_back()
    {
        // The writer is the settings file's, whose tests check it is atomic and owner-only.
        QTemporaryDir folder;
        const QString path = folder.filePath("history.json");
        const QList<HistoryRow> rows = {
            {"http://a", "/v", {TaskState::failed, "", "1.00MiB", ByteCount{1 << 20}}}};
        QVERIFY(tessel::save_history(path, rows));
        // A failed load turns into an empty list here, which differs from rows and so fails the
        // comparison.
        QCOMPARE(tessel::load_history(path).value_or({}), rows);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"history.json"});
    }
};

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
