/*
 * Feeds lines as the engine prints them to TaskRecords and checks the rows, logs, playlists and
 * history that come of them. A single download is one row that takes its texts and state from its
 * messages. A playlist's row also holds a record per video: its lines go in one by one, the answer
 * to each tells whether the run has to end, and end_playlist_run() then tells whether another run
 * should follow. Before a new run, want_videos() picks the videos, begin_run() clears the log, and
 * places_to_ask() gives the places that go with each line.
 */
#include "task_rows.h"
#include "worker_protocol.h"

#include <QSignalSpy>
#include <QTest>

using tessel::HistoryRow;
using tessel::LineRecord;
using tessel::RunLog;
using tessel::TaskRecord;
using tessel::TaskRecords;
using tessel::TaskState;

// The download records: typed rows, their logs and their history, with no widget in sight.
class TestTaskRecords : public QObject
{
    Q_OBJECT

    static QStringList texts(const TaskRecord &record)
    {
        // The order is fixed: the URL comes first, so that mid(1) compares two rows of different
        // addresses by all their other texts.
        return {record.url, record.size, record.percent, record.eta, record.speed, record.status()};
    }

private slots:
    void a_message_leaves_its_state_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<TaskState>("state");
        QTest::addColumn<QString>("status");
        // A tag in brackets at the start becomes the status, and the state stays engine unless the
        // line is a result or an error. A line without a tag leaves the status empty.
        QTest::newRow("progress") << "[download]  45.3% of 10.00MiB" << TaskState::engine
                                  << "download";
        QTest::newRow("untagged") << "Reading options from STDIN" << TaskState::engine << "";
        QTest::newRow("succeeded")
            << "[Succeed] download successfully!" << TaskState::succeeded << "Succeed";
        QTest::newRow("failed") << "[Failed] Something wrong happend while downloading!"
                                << TaskState::failed << "Failed";
        QTest::newRow("an error") << "ERROR: [generic] Unable to download webpage"
                                  << TaskState::engine_error << "Download-Error";
        // The tag alone would make this failed, as in the row "failed" above. The word error in
        // the text outranks it and changes both the state and the status shown.
        QTest::newRow("a result that speaks of an error")
            << "[Failed] error" << TaskState::engine_error << "Error";
        // The tag has to be "Succeed" to the letter. A longer word that begins with it is shown
        // like any other engine tag and ends nothing.
        QTest::newRow("a result word that is no result line")
            << "[Succeeded] x" << TaskState::engine << "Succeeded";
    }

    void a_message_leaves_its_state()
    {
        QFETCH(QString, line);
        QFETCH(TaskState, state);
        QFETCH(QString, status);
        TaskRecords records;
        show_line(records, "http://a", line);
        QCOMPARE(records.at(0).state, state);
        QCOMPARE(records.at(0).status(), status);
    }

    void states_of_this_program_show_their_words()
    {
        TaskRecords records;
        show_line(records, "http://a", "[download]  45.3% of 10.00MiB");
        // The first pair spells out its type because the list's element type is deduced from it;
        // the bare braces after it could not give one. Each word is also read back into its state,
        // so the two directions have to agree.
        for (const auto &[state, word] : {std::pair{TaskState::queued, "Queued"},
                                          {TaskState::stopped, "Stopped"},
                                          {TaskState::failed, "Failed"},
                                          {TaskState::succeeded, "Succeed"}}) {
            records.set_state(0, state);
            QCOMPARE(records.at(0).status(), QString(word));
            QCOMPARE(tessel::state_of_status(word), state);
        }
        // The percent and its bar stay as the engine left them.
        QCOMPARE(records.at(0).percent, QString("45.3%"));
        // Permille is the percent times ten, so 45.3% gives 453 and the bar keeps the one decimal.
        QCOMPARE(records.at(0).permille, 453);
    }

    void a_download_that_no_longer_goes_on_has_no_eta_nor_speed_data()
    {
        QTest::addColumn<QString>("line");    // the engine's last, if any
        QTest::addColumn<TaskState>("state"); // else the state it is given
        QTest::addColumn<QStringList>("eta_and_speed");
        QTest::newRow("stopped") << "" << TaskState::stopped << QStringList{"-", "-"};
        QTest::newRow("failed") << "" << TaskState::failed << QStringList{"-", "-"};
        QTest::newRow("the engine's failure")
            << "[Failed] Something wrong happend while downloading!" << TaskState::failed
            << QStringList{"-", "-"};
        QTest::newRow("an error") << "ERROR: unable to download video data"
                                  << TaskState::engine_error << QStringList{"-", "-"};
        // Success is the one ending here that keeps both texts. The blank before the speed is the
        // engine's own padding, and it is kept as it came.
        QTest::newRow("succeeded: how fast it went stays")
            << "[Succeed] download successfully!" << TaskState::succeeded
            << QStringList{"00:05", " 1.00MiB/s"};
    }

    void a_download_that_no_longer_goes_on_has_no_eta_nor_speed()
    {
        QFETCH(QString, line);
        QFETCH(TaskState, state);
        QFETCH(QStringList, eta_and_speed);
        TaskRecords records;
        // This line fills in the ETA and the speed first. Without it both would read "-" from the
        // start, and the rows that expect "-" would pass whatever the records did.
        show_line(records, "http://a", "[download]  45.3% of 10.00MiB at  1.00MiB/s ETA 00:05");
        // A state can come from the program or from a line of the engine. Both ways have to clear
        // the same two texts, so an empty line in the table picks the first way.
        if (line.isEmpty())
            records.set_state(0, state);
        else
            show_line(records, "http://a", line);
        QCOMPARE(records.at(0).state, state);
        QCOMPARE((QStringList{records.at(0).eta, records.at(0).speed}), eta_and_speed);
    }

    void a_kept_status_gives_its_state_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<TaskState>("state");
        QTest::newRow("an engine tag") << "download" << TaskState::engine;
        QTest::newRow("none") << "-" << TaskState::engine;
        QTest::newRow("an error tag") << "Download-Error" << TaskState::engine_error;
        // This is not the program's own word "Failed", so it does not give the state failed, but
        // it still reads as an error instead of an ordinary tag.
        QTest::newRow("a failure of another program") << "FAILED!" << TaskState::engine_error;
        // The program's own words match by case as well: "Stopped" gives the state stopped, while
        // "stopped" is taken for a tag of the engine.
        QTest::newRow("a word in another case") << "stopped" << TaskState::engine;
    }

    void a_kept_status_gives_its_state()
    {
        QFETCH(QString, status);
        QFETCH(TaskState, state);
        QCOMPARE(tessel::state_of_status(status), state);
    }

    void a_percent_gives_its_bar_data()
    {
        QTest::addColumn<QString>("percent");
        // An empty optional means that no percent is known, which is not the same as 0, a download
        // that has begun and has nothing yet.
        QTest::addColumn<std::optional<int>>("permille");
        QTest::newRow("as the engine writes it") << " 45.3%" << std::optional(453);
        QTest::newRow("done") << "100%" << std::optional(1000);
        // Values above the whole are held at 1000, so a bar is not drawn past its end.
        QTest::newRow("over the top") << "250%" << std::optional(1000);
        QTest::newRow("no value yet") << "-" << std::optional<int>();
        QTest::newRow("not a number") << "abc%" << std::optional<int>();
        QTest::newRow("empty") << "" << std::optional<int>();
    }

    void a_percent_gives_its_bar()
    {
        QFETCH(QString, percent);
        QFETCH(std::optional<int>, permille);
        QCOMPARE(tessel::permille_of(percent), permille);
    }

    // Lines can reach a row one at a time or merged into one batch, and the row must look the same
    // either way. The test tries each length from one line to all five, so a mistake in merging
    // shows at the first line that causes it. With three lines, for instance, the merged row must
    // show the third line's size and speed, not the first line's.
    void a_merged_record_leaves_the_row_as_its_messages_do()
    {
        const QStringList lines = {
            "[download]  45.3% of   10.00MiB at  1.20MiB/s ETA 00:07",
            "[download] Destination: a.mp4",
            "[download]  46.0% of ~  12.00MiB at  2.00MiB/s ETA Unknown",
            "ERROR: unable to download video data: HTTP Error 404: Not Found",
            "[Failed] Something wrong happend while downloading!",
        };
        TaskRecords records;
        for (qsizetype count = 1; count <= lines.size(); ++count) {
            const QString one_by_one = QString("http://one/%1").arg(count);
            const QString at_once = QString("http://all/%1").arg(count);
            for (const QString &line : lines.mid(0, count))
                show_line(records, one_by_one, line);
            show_lines(records, at_once, lines.mid(0, count));
            const TaskRecord &merged = records.at(records.row_of(at_once));
            const TaskRecord &shown = records.at(records.row_of(one_by_one));
            // The URL is left out of the comparison because the two rows need different addresses
            // to exist side by side.
            QCOMPARE(texts(merged).mid(1), texts(shown).mid(1));
            QCOMPARE(merged.state, shown.state);
        }
    }

    void a_url_keeps_one_row()
    {
        TaskRecords records;
        QCOMPARE(records.row_for("http://a", "/first", true), 0);
        QCOMPARE(records.row_for("http://b", "/other", false), 1);
        // A known address gives back its row and changes nothing in it: the folder stays "/first",
        // and the row still runs although false is passed here.
        QCOMPARE(records.row_for("http://a", "/second", false), 0);
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0).folder, QString("/first"));
        QVERIFY(records.at(0).running);
        QCOMPARE(texts(records.at(0)), QStringList({"http://a", "-", "-", "-", "-", "-"}));
        // Addresses are compared exactly, so a blank at the end makes another address, and -1
        // stands for no row.
        QCOMPARE(records.row_of("http://a "), -1);
    }

    void a_new_run_starts_an_empty_log_that_keeps_its_last_lines()
    {
        TaskRecords records;
        show_lines(records, "http://a", {"ERROR: gone", "[Failed] x"});
        // The new run must drop the old failure together with the old lines, or the row would go
        // on giving a reason that belongs to the run before.
        records.begin_run(0, "/videos");
        QCOMPARE(records.at(0).log.lines(), QStringList());
        QCOMPARE(records.at(0).log.failure(), QString());
        QCOMPARE(records.at(0).folder, QString("/videos"));
        QVERIFY(records.at(0).running);

        QStringList lines;
        for (qsizetype i = 0; i < RunLog::kept_lines + 10; ++i)
            lines << QString("[download] line %1").arg(i);
        show_lines(records, "http://a", lines);
        const QStringList kept = records.at(0).log.lines();
        QCOMPARE(kept.size(), RunLog::kept_lines + 1);
        QCOMPARE(kept[0], RunLog::cut_marker);
        QCOMPARE(kept[1], QString("[download] line 10"));
        QCOMPARE(kept.last(), lines.last());
    }

    // The engine's warnings of a site's JavaScript it could not run (yt-dlp 2026.12.12); other
    // warnings, and the phrase outside a warning, are no notice.
    void a_log_notices_javascript_the_engine_could_not_run_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("notice");
        QTest::newRow("no runtime")
            << "WARNING: [youtube] No supported JavaScript runtime could be found. Only deno is "
               "enabled by default"
            << true;
        QTest::newRow("a failed challenge")
            << "WARNING: [youtube] dQw4w9WgXcQ: n challenge solving failed: Some (or all) "
               "formats may be missing."
            << true;
        QTest::newRow("another warning")
            << "WARNING: [generic] Falling back on generic information extractor" << false;
        QTest::newRow("a title that says it") << "[download] Destination: n challenge solving "
                                                 "failed.mp4"
                                              << false;
    }

    void a_log_notices_javascript_the_engine_could_not_run()
    {
        QFETCH(QString, line);
        QFETCH(bool, notice);
        RunLog log;
        // The line under test stands between two ordinary ones, so a notice has to outlast the
        // messages that follow it. A warning is no failure either, so failure() has to stay empty
        // in each row.
        for (const tessel::RunUpdate &update :
             updates_of({"[youtube] Extracting URL", line, "[download] 100% of 1.00MiB"}))
            log.append(update);
        QCOMPARE(log.notice().startsWith("Some formats may be missing"), notice);
        QVERIFY(log.failure().isEmpty());
    }

    void one_endless_line_keeps_its_end_within_the_cap()
    {
        RunLog log;
        // 8 << 20 is 8388608 characters in a single line. A limit on the number of lines would not
        // hold this back, so the log needs a second limit on characters.
        const QString endless = "ERROR: " + QString(8 << 20, 'x') + "end";
        log.append(updates_of({"[download] before", endless}).constFirst());
        log.append(updates_of({"[Failed] x"}).constFirst());
        const QStringList kept = log.lines();
        qsizetype characters = 0;
        for (const QString &line : kept)
            characters += line.size();
        // The marker is added to what the cap allows and so is counted on top of it. To stay
        // within the cap, the log drops "[download] before" and the front of the long line.
        QVERIFY(characters <= RunLog::kept_characters + RunLog::cut_marker.size());
        QCOMPARE(kept.first(), RunLog::cut_marker);
        QCOMPARE(kept.last(), QString("[Failed] x"));
        // The log keeps the end of the cut line, while the failure text below keeps its beginning
        // and ends in three dots, which account for the + 3.
        QVERIFY(kept[kept.size() - 2].endsWith("xend"));
        QVERIFY(log.failure().size() <= tessel::RunUpdate::kept_failure_characters + 3);
        QVERIFY(log.failure().endsWith("..."));
    }

    void a_history_comes_back_in_one_insertion()
    {
        TaskRecords records;
        show_line(records, "http://a", tessel::result_line(tessel::RunResult::failed));
        QList<std::pair<int, int>> insertions;
        // The first callback hears of insertions, and parent -1 means top-level rows; the other
        // callbacks are left empty. A failed QCOMPARE in here normally returns from the lambda
        // alone, so the test goes on but still counts as failed.
        records.listen({[&](int parent, int first, int last) {
                            QCOMPARE(parent, -1);
                            insertions.append({first, last});
                        },
                        {},
                        {},
                        {},
                        {}});
        QList<HistoryRow> rows;
        for (int i = 0; i < 10000; ++i)
            rows.append({QString("http://h/%1").arg(i),
                         "/v",
                         {TaskState::stopped, "", "1.00MiB", tessel::ByteCount{1 << 20}}});
        // A row already shown, and an address kept twice: the row shown, the first kept.
        rows.append({"http://a", "/w", {TaskState::succeeded, "", "2.00MiB"}});
        // This repeats the address of rows[5] with another folder and state. The entry that came
        // first wins, so the row has to stay stopped in "/v".
        rows.append({"http://h/5", "/x", {TaskState::failed}});
        rows.append({"http://e", "/v", {TaskState::engine_error, "Download-Error"}});
        records.restore(rows);
        // Row 0 was there before. Of the 10003 entries two are repeats, which leaves 10001 new
        // rows, numbered 1 to 10001 and announced once instead of row by row.
        QCOMPARE(insertions, (QList<std::pair<int, int>>{{1, 10001}}));
        QCOMPARE(records.size(), 10002);
        QCOMPARE(records.at(0).state, TaskState::failed);
        // The row already shown pushes each restored one down by one, so the entry at index 5
        // lands in row 6.
        QCOMPARE(records.row_of("http://h/5"), 6);
        QCOMPARE(texts(records.at(6)),
                 QStringList({"http://h/5", "1.00MiB", "-", "-", "-", "Stopped"}));
        QCOMPARE(records.at(6).state, TaskState::stopped);
        QCOMPARE(records.at(6).folder, QString("/v"));
        QCOMPARE(records.at(10001).state, TaskState::engine_error);
        const QList<HistoryRow> kept = records.history_rows();
        QCOMPARE(kept.size(), 10002);
        QCOMPARE(kept[6], rows[5]);
        // Two entries were skipped before the last one and one row stood in front of them all, so
        // rows[10002] is found at 10002 - 2 + 1 = 10001.
        QCOMPARE(kept[10001], rows[10002]);
    }

    void running_rows_stay_whatever_is_asked()
    {
        TaskRecords records;
        const QString succeeded = tessel::result_line(tessel::RunResult::succeeded);
        const QString failed = tessel::result_line(tessel::RunResult::failed);
        show_line(records, "http://done", succeeded);
        show_line(records, "http://running", "[download] 5.0%");
        show_line(records, "http://failed", failed);
        show_line(records, "http://again", succeeded);
        records.set_running(records.row_of("http://running"), true);
        // This row has a result from an earlier run and runs again. Being marked as running has to
        // protect it although its state still reads succeeded.
        records.set_running(records.row_of("http://again"), true);

        // A running row and an unknown address both answer false and leave the rows as they are;
        // true means that a row is gone.
        QVERIFY(!records.remove("http://running"));
        QVERIFY(!records.remove("http://none"));
        QVERIFY(records.remove("http://failed"));
        records.remove_finished();
        QCOMPARE(records.size(), 2);
        // The rows left over close up, so numbers taken before a removal no longer hold and the
        // rows have to be looked up again by address.
        QCOMPARE(records.row_of("http://running"), 0);
        QCOMPARE(records.row_of("http://again"), 1);
        QCOMPARE(records.row_of("http://failed"), -1);
    }

    void waiting_rows_come_in_one_insertion()
    {
        TaskRecords records;
        records.row_for("http://there", "/old", false);
        QList<std::pair<int, int>> insertions;
        records.listen({[&](int parent, int first, int last) {
                            QCOMPARE(parent, -1);
                            insertions.append({first, last});
                        },
                        {},
                        {},
                        {},
                        {}});
        records.add_rows({"http://a", "http://there", "http://b", "http://a"}, "/v");
        // Four addresses are given, but one already has a row and one comes twice. That leaves two
        // new rows, 1 and 2, in the order of their first mention.
        QCOMPARE(insertions, (QList<std::pair<int, int>>{{1, 2}}));
        QCOMPARE(records.row_of("http://a"), 1);
        QCOMPARE(records.row_of("http://b"), 2);
        QCOMPARE(records.at(2).folder, QString("/v"));
        QVERIFY(records.at(2).running);
        QCOMPARE(records.at(0).folder, QString("/old"));
        records.add_rows({"http://a"}, "/v");
        // With nothing new to add there must be no call at all, since a range without rows could
        // not be described to a listener.
        QCOMPARE(insertions.size(), 1);
    }

    void finished_rows_go_in_one_removal_per_run_of_neighbours()
    {
        TaskRecords records;
        const QString succeeded = tessel::result_line(tessel::RunResult::succeeded);
        for (const char *url : {"http://s0", "http://s1", "http://failed", "http://s3", "http://s4",
                                "http://s5", "http://running", "http://s7"})
            show_line(records, url,
                      QString(url) == "http://failed"
                          ? tessel::result_line(tessel::RunResult::failed)
                          : succeeded);
        records.set_running(records.row_of("http://running"), true);
        QList<std::pair<int, int>> removals;
        int removed = 0;
        // The third callback announces a removal and the fourth tells that it is done. The two
        // must alternate: when a new range is announced, as many removals must have been completed
        // as were announced before it.
        records.listen({{},
                        {},
                        [&](int parent, int first, int last) {
                            QCOMPARE(parent, -1);
                            QCOMPARE(removed, removals.size());
                            removals.append({first, last});
                        },
                        [&] { ++removed; },
                        {}});
        records.remove_finished();
        // The finished rows are 0, 1, 3, 4, 5 and 7, which form three groups of neighbours. They
        // go from the last to the first, so that removing one group does not shift the numbers of
        // those still to be removed.
        QCOMPARE(removals, (QList<std::pair<int, int>>{{7, 7}, {3, 5}, {0, 1}}));
        QCOMPARE(removed, 3);
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.row_of("http://failed"), 0);
        QCOMPARE(records.row_of("http://running"), 1);
    }

    // The engine skips a video its archive holds before that video's item line, or once it
    // knows the video's id, after; the videos it skipped read "In the archive".
    void videos_in_the_archive_read_so_data()
    {
        QTest::addColumn<QStringList>("lines"); // after the playlist's count of three
        QTest::addColumn<QList<int>>("items");  // the places the run asked for
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QString>("playlist");
        const QString held = "[download] page-%1: Clip %1 has already been recorded in the archive";
        const QString item = "[download] Downloading item %1 of 3";
        const QString ends = "[download] Finished downloading playlist: Three clips";
        // No item has begun when the two notices come, so they count for places 1 and 2 in turn.
        // Videos in the archive count as done: the playlist succeeds and tells their number in
        // brackets.
        QTest::newRow("the first two, before their items")
            << QStringList{held.arg(1), held.arg(2), item.arg(3), ends} << QList<int>()
            << QStringList{"In the archive", "In the archive", "Succeed"}
            << "Succeed (2 in the archive)";
        // Item 2 is open when the notice comes, yet the notice is for the video after it. Item 2
        // therefore ends as succeeded, and the third is the one in the archive.
        QTest::newRow("the last, after the last item")
            << QStringList{item.arg(1), item.arg(2), held.arg(3), ends} << QList<int>()
            << QStringList{"Succeed", "Succeed", "In the archive"} << "Succeed (1 in the archive)";
        // The [info] line names page-1 as the open item, and the notice names the same id. That
        // ties the notice to item 1 itself, unlike the row above, where no line gave the open
        // item's id.
        QTest::newRow("an item's own, after its item line")
            << QStringList{item.arg(1), "[info] page-1: Downloading 1 format(s): 0",
                           held.arg(1), item.arg(2),
                           item.arg(3), ends}
            << QList<int>() << QStringList{"In the archive", "Succeed", "Succeed"}
            << "Succeed (1 in the archive)";
        QTest::newRow("every one")
            << QStringList{held.arg(1), held.arg(2), held.arg(3), ends} << QList<int>()
            << QStringList{"In the archive", "In the archive", "In the archive"}
            << "Succeed (3 in the archive)";
        // The engine numbers the items it was asked for from 1.
        QTest::newRow("a run asked for the last two")
            << QStringList{"[generic] Playlist Three clips: Downloading 2 items of 3",
                           "[download] page-2: Clip 2 has already been recorded in the archive",
                           "[download] Downloading item 2 of 2", ends}
            << QList<int>{2, 3} << QStringList{"Succeed", "In the archive", "Succeed"}
            << "Succeed (1 in the archive)";
    }

    void videos_in_the_archive_read_so()
    {
        QFETCH(QStringList, lines);
        QFETCH(QList<int>, items);
        QFETCH(QStringList, statuses);
        QFETCH(QString, playlist);
        TaskRecords records;
        int row = 0;
        if (items.isEmpty()) {
            row = records.row_for("http://page", "/v", true);
            for (const char *line : {"[download] Downloading playlist: Three clips",
                                     "[generic] Playlist Three clips: Downloading 3 items of 3"})
                QVERIFY(!show_engine_line(records, row, line));
        } else {
            // An earlier run downloaded the first video; this one asks for the others.
            const tessel::HistoryProgress stopped{TaskState::stopped};
            records.restore(
                {{"http://page",
                  "/v",
                  stopped,
                  {{1, "a.mp4", {TaskState::succeeded}}, {2, "", stopped}, {3, "", stopped}}}});
            // The choice has to be made before the run begins, while the records still tell which
            // videos succeeded. Here it leaves places 2 and 3, the same list that goes with each
            // line, so the engine's item 2 is read as place 3.
            records.want_videos(row, tessel::WantedVideos::unfinished);
            records.begin_run(row, "/v");
            QVERIFY(!show_engine_line(records, row, "[download] Downloading playlist: Three clips",
                                      items));
        }
        for (const QString &line : lines)
            QVERIFY(!show_engine_line(records, row, line, items));
        QVERIFY(!records.end_playlist_run(row, false));
        records.set_running(row, false);
        QStringList shown;
        for (const tessel::VideoRecord &video : records.at(row).videos)
            shown << video.status();
        QCOMPARE(shown, statuses);
        QCOMPARE(records.at(row).status(), playlist);
    }

    // A page of three videos as yt-dlp downloads it, the second one missing on its server.
    void a_playlist_shows_a_row_per_video()
    {
        TaskRecords records;
        const int row = records.row_for("http://page", "/v", true);
        QList<std::tuple<int, int, int>> insertions;
        records.listen({[&](int parent, int first, int last) {
                            insertions.append({parent, first, last});
                        },
                        {},
                        {},
                        {},
                        {}});
        for (const char *line : {"[generic] page: Extracting information",
                                 "[download] Downloading playlist: Three clips",
                                 "[generic] Playlist Three clips: Downloading 3 items of 3"})
            QVERIFY(!show_engine_line(records, row, line));
        // The video rows appear under row 0 all at once, when the line with the count arrives. The
        // lines before it name the playlist but not its length.
        QCOMPARE(insertions, (QList<std::tuple<int, int, int>>{{0, 0, 2}}));
        QCOMPARE(video_texts(records.at(row)),
                 QStringList({"Video 1 | - | - | Queued", "Video 2 | - | - | Queued",
                              "Video 3 | - | - | Queued"}));
        QCOMPARE(records.at(row).status(), QString("0/3"));

        for (const char *line :
             {"[download] Downloading item 1 of 3", "[info] page-1: Downloading 1 format(s): 0",
              "[download] Destination: Three clips (1) [page-1].mp4",
              "[download]  50.0% of    2.79KiB at  1.00KiB/s ETA 00:01"})
            QVERIFY(!show_engine_line(records, row, line));
        QCOMPARE(video_texts(records.at(row)).first(),
                 QString("Three clips (1) [page-1].mp4 | 2.79KiB | 50.0% | download"));
        // The address's row sums its videos up, and shows the one downloading.
        QCOMPARE(texts(records.at(row)),
                 QStringList({"http://page", "~2.79KiB", "16.7%", "00:01", " 1.00KiB/s", "0/3"}));
        // 500 / 3 = 166.7 is rounded to the nearest whole number, 167, which agrees with the 16.7%
        // shown.
        QCOMPARE(records.at(row).permille, 167);

        for (const char *line :
             {"[download] 100% of    2.79KiB in 00:00:00 at 1.03MiB/s",
              "[download] Downloading item 2 of 3",
              "ERROR: [generic] Unable to download webpage: HTTP Error 404: File not found",
              "[download] Downloading item 3 of 3",
              "[download] Three clips (3) [page-3].mp4 has already been downloaded",
              "[download] Finished downloading playlist: Three clips",
              "[Failed] Something wrong happend while downloading!"})
            QVERIFY(!show_engine_line(records, row, line));
        // The line of the next item, or the end of the playlist, closes the open video. The first
        // and third close as succeeded, the third because its file was already there; the second
        // had an error and closes as failed, without a name or size.
        QCOMPARE(video_texts(records.at(row)),
                 QStringList({"Three clips (1) [page-1].mp4 | 2.79KiB | 100% | Succeed",
                              "Video 2 | - | - | Failed",
                              "Three clips (3) [page-3].mp4 | - | - | Succeed"}));
        QCOMPARE(records.at(row).videos[1].log.failure(),
                 QString("[generic] Unable to download webpage: HTTP Error 404: File not found"));
        QCOMPARE(records.at(row).videos[1].log.lines().first(),
                 QString("[download] Downloading item 2 of 3"));
        QCOMPARE(records.at(row).status(), QString("2/3"));
        // The failed video adds nothing: two of three are done, so 200 / 3 = 66.7%.
        QCOMPARE(records.at(row).percent, QString("66.7%"));
        // A video that failed has no time left, nor speed.
        QCOMPARE(records.at(row).videos[1].eta, QString("-"));
        QVERIFY(!records.end_playlist_run(row, false));
        records.set_running(row, false);
        // While the run lasted the row showed its count, 2/3, even after the engine's own result
        // line. Once the run is closed and no longer marked as running, one failed video makes the
        // whole playlist failed.
        QCOMPARE(records.at(row).status(), QString("Failed"));
        QCOMPARE(records.at(row).state, TaskState::failed);
        // The address's log holds the lines of all its videos besides its own: 3 + 4 + 7 = 14 were
        // shown.
        QCOMPARE(records.at(row).log.lines().size(), 14);
    }

    // The address's row writes its percent as the engine writes a video's: "100%" once done,
    // and only then.
    void a_playlist_done_reads_as_its_videos()
    {
        TaskRecords records;
        const int row = records.row_for("http://page", "/v", true);
        for (const char *line : {"[download] Downloading playlist: Two clips",
                                 "[generic] Playlist Two clips: Downloading 2 items of 2",
                                 "[download] Downloading item 1 of 2",
                                 "[download] 100% of    2.79KiB in 00:00:00 at 1.03MiB/s",
                                 "[download] Downloading item 2 of 2"})
            QVERIFY(!show_engine_line(records, row, line));
        QCOMPARE(records.at(row).percent, QString("50.0%"));
        // Rounded, not done: 99.95% of the whole is not 100%.
        QVERIFY(!show_engine_line(records, row,
                                  "[download]  99.9% of    2.79KiB at  1.00KiB/s ETA 00:00"));
        QCOMPARE(records.at(row).percent, QString("99.9%"));
        // (1000 + 999) / 2 = 999.5 would round up to 1000, the value that means done. Until the
        // last video is done the whole is held at 999.
        QCOMPARE(records.at(row).permille, 999);
        for (const char *line : {"[download] 100% of    2.79KiB in 00:00:00 at 1.03MiB/s",
                                 "[download] Finished downloading playlist: Two clips"})
            QVERIFY(!show_engine_line(records, row, line));
        QCOMPARE(records.at(row).videos[0].percent, QString("100%"));
        QCOMPARE(records.at(row).percent, QString("100%"));
    }

    // Stopped, the video the engine downloads ends the run, and the playlist goes on with the
    // videos it did not come to: those it is asked for again, by their places.
    void a_stopped_video_is_left_out_and_the_playlist_goes_on()
    {
        TaskRecords records;
        const int row = records.row_for("http://list", "/v", true);
        for (const char *line : {"[download] Downloading playlist: L",
                                 "[youtube:tab] Playlist L: Downloading 4 items of 4",
                                 "[download] Downloading item 1 of 4"})
            show_engine_line(records, row, line);
        // A video still to come is left out when the engine comes to it.
        QVERIFY(!records.stop_video(row, 2));
        // Asking twice must change nothing. False tells the caller that the run need not end now,
        // since the engine is still at video 1.
        QVERIFY(!records.stop_video(row, 2));
        // True tells the caller to end the run, because the engine has come to the video that was
        // stopped beforehand.
        QVERIFY(show_engine_line(records, row, "[download] Downloading item 2 of 4"));
        QCOMPARE(records.at(row).videos[0].status(), QString("Succeed"));
        // What the engine still does while its run ends is the address's, and left to the next.
        for (const char *line :
             {"[download]  50.0% of 1.00MiB", "[download] Downloading item 3 of 4",
              "[download]  10.0% of 1.00MiB"})
            QVERIFY(!show_engine_line(records, row, line));
        QCOMPARE(records.at(row).videos[1].status(), QString("Stopped"));
        // The line for item 3 arrived after the run was told to end. Had it opened video 3, that
        // video would be closed with this run instead of waiting for the next.
        QCOMPARE(records.at(row).videos[2].status(), QString("Queued"));
        // True means that wanted videos are left and another run should follow.
        QVERIFY(records.end_playlist_run(row, false));
        QCOMPARE(records.at(row).wanted_places(), QList<int>({3, 4}));
        QCOMPARE(records.at(row).places_to_ask(), QList<int>({3, 4}));

        records.begin_run(row, "/v");
        // The places are taken once, as this run was asked for, and go with each of its lines. The
        // engine counts from 1 within what it was asked, so its item 1 is the first entry, place
        // 3.
        const QList<int> items = records.at(row).places_to_ask();
        for (const char *line : {"[download] Downloading playlist: L",
                                 "[youtube:tab] Playlist L: Downloading 2 items of 4",
                                 "[download] Downloading item 1 of 2"})
            QVERIFY(!show_engine_line(records, row, line, items));
        // The engine now speaks of 2 items, but the playlist still has 4, and the rows of the
        // videos not asked for must stay.
        QCOMPARE(records.at(row).videos.size(), 4);
        QCOMPARE(records.at(row).position.current, 3);
        // The one downloading, stopped.
        QVERIFY(records.stop_video(row, 3));
        // Position 0 means that no video is open. Stopping the open one clears it at once, so what
        // the engine still prints has no video to go to.
        QCOMPARE(records.at(row).position.current, 0);
        QVERIFY(records.end_playlist_run(row, false));
        QCOMPARE(records.at(row).wanted_places(), QList<int>{4});

        // A run that comes to none of its videos leaves them failed, with its reason.
        records.begin_run(row, "/v");
        show_engine_line(records, row, "ERROR: [youtube:tab] L: Unable to download API page");
        // Video 4 is still wanted, yet the answer is false: the run failed before it reached the
        // playlist, and the error becomes the reason of the video left over. The stopped videos
        // keep their state.
        QVERIFY(!records.end_playlist_run(row, false));
        records.set_running(row, false);
        QCOMPARE(video_texts(records.at(row)),
                 QStringList({"Video 1 | - | - | Succeed", "Video 2 | - | - | Stopped",
                              "Video 3 | - | - | Stopped", "Video 4 | - | - | Failed"}));
        QCOMPARE(records.at(row).videos[3].log.failure(),
                 QString("[youtube:tab] L: Unable to download API page"));
        QCOMPARE(records.at(row).status(), QString("Failed"));
    }

    // A page's title can hold line breaks that read as the engine's steps: runs that end no
    // video go on a few times, not for ever, and then fail the videos they did not come to.
    void runs_that_end_no_video_go_on_a_few_times()
    {
        TaskRecords records;
        const int row = records.row_for("http://evil", "/v", true);
        int runs = 0;
        bool goes_on = true;
        // The bound of 20 keeps this test from hanging if the records kept asking for another run.
        // The real limit is checked after the loop.
        while (goes_on && runs < 20) {
            records.begin_run(row, "/v");
            for (const char *line :
                 {"[download] Downloading playlist: Evil", "[download] Downloading item 9 of 9",
                  "tail", "[generic] Playlist Evil: Downloading 3 items of 3",
                  "[download] Downloading item 9 of 9"})
                show_engine_line(records, row, line, records.at(row).places_to_ask());
            goes_on = records.end_playlist_run(row, false);
            ++runs;
        }
        QVERIFY2(runs <= 4, qPrintable(QString::number(runs)));
        records.set_running(row, false);
        QCOMPARE(records.at(row).status(), QString("Failed"));
        QCOMPARE(records.at(row).videos.size(), 3);
        for (const tessel::VideoRecord &video : records.at(row).videos)
            QVERIFY2(video.log.failure().contains("came to no video"),
                     qPrintable(video.log.failure()));
    }

    void the_videos_run_again_as_asked_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("place");
        QTest::addColumn<QList<int>>("asked"); // none: the whole playlist
        QTest::addColumn<QString>("status");
        QTest::newRow("all, a press")
            << int(tessel::WantedVideos::all) << 0 << QList<int>() << "Queued";
        // Video 1 was closed by the line of item 2, video 2 was open when the run was stopped, and
        // the engine did not reach video 3. That leaves places 2 and 3.
        QTest::newRow("those that did not succeed")
            << int(tessel::WantedVideos::unfinished) << 0 << QList<int>({2, 3}) << "Queued";
        QTest::newRow("one") << int(tessel::WantedVideos::one) << 3 << QList<int>{3} << "Queued";
        // A video named by its place is asked for even though it succeeded; success leaves a video
        // out when the unfinished ones are wanted.
        QTest::newRow("one that succeeded")
            << int(tessel::WantedVideos::one) << 1 << QList<int>{1} << "Queued";
    }

    void the_videos_run_again_as_asked()
    {
        QFETCH(int, which);
        QFETCH(int, place);
        QFETCH(QList<int>, asked);
        QFETCH(QString, status);
        TaskRecords records;
        const int row = records.row_for("http://list", "/v", true);
        for (const char *line :
             {"[download] Downloading playlist: L",
              "[generic] Playlist L: Downloading 3 items of 3",
              "[download] Downloading item 1 of 3", "[download] Downloading item 2 of 3"})
            show_engine_line(records, row, line);
        // The true says that the run was stopped, so the playlist reads "Stopped" and no failure
        // is recorded for the videos left over.
        records.end_playlist_run(row, true);
        records.set_running(row, false);
        QCOMPARE(records.at(row).status(), QString("Stopped"));
        records.want_videos(row, tessel::WantedVideos(which), place);
        records.set_state(row, TaskState::queued);
        records.set_running(row, true);
        QCOMPARE(records.at(row).places_to_ask(), asked);
        QCOMPARE(records.at(row).status(), status);
        // The steps below need a playlist asked for whole, which an empty list stands for, so the
        // other rows end here.
        if (!asked.isEmpty())
            return;
        // Asked whole again, the playlist has grown: the new videos come in rows of their own.
        records.begin_run(row, "/v");
        for (const char *line : {"[download] Downloading playlist: L",
                                 "[generic] Playlist L: Downloading 5 items of 5"})
            show_engine_line(records, row, line);
        QCOMPARE(records.at(row).videos.size(), 5);
        // All videos were wanted again, so the earlier success of video 1 no longer counts, and
        // the playlist starts from 0 with its new length.
        QCOMPARE(records.at(row).status(), QString("0/5"));
        records.end_playlist_run(row, true);
        // A video taken away is not asked for again, even with all the others.
        records.want_videos(row, tessel::WantedVideos::all);
        QVERIFY(records.remove_video(row, 2));
        // An empty list would ask for the whole playlist and bring video 2 back, so the places
        // that are left now have to be named one by one.
        QCOMPARE(records.at(row).places_to_ask(), QList<int>({1, 3, 4, 5}));
    }

    void the_video_downloading_stays()
    {
        TaskRecords records;
        const int row = records.row_for("http://list", "/v", true);
        for (const char *line : {"[download] Downloading playlist: L",
                                 "[generic] Playlist L: Downloading 2 items of 2",
                                 "[download] Downloading item 1 of 2"})
            show_engine_line(records, row, line);
        // The open video cannot be taken away, and place 5 does not exist; both answer false.
        // Video 2 has not begun and can go.
        QVERIFY(!records.remove_video(row, 1));
        QVERIFY(!records.remove_video(row, 5));
        QVERIFY(records.remove_video(row, 2));
        QCOMPARE(records.at(row).videos.size(), 1);
        // The engine comes to the video taken away: the run is to end.
        QVERIFY(show_engine_line(records, row, "[download] Downloading item 2 of 2"));
    }

    // A playlist inside the playlist: its videos are the one video of the outer playlist.
    void a_nested_playlist_is_its_outer_video()
    {
        TaskRecords records;
        const int row = records.row_for("http://channel", "/v", true);
        // The inner playlist announces five items and begins its fourth, but neither line may add
        // rows or move the outer position. Its closing line ends the inner playlist alone; outer
        // video 1 stays open until the line for item 2 of 2, and takes its name from the inner
        // file.
        for (const char *line :
             {"[download] Downloading playlist: Channel",
              "[youtube:tab] Playlist Channel: Downloading 2 items of 2",
              "[download] Downloading item 1 of 2", "[download] Downloading playlist: Videos",
              "[youtube:tab] Playlist Videos: Downloading 5 items of 5",
              "[download] Downloading item 4 of 5", "[download] Destination: v4.mp4",
              "[download] Finished downloading playlist: Videos",
              "[download] Downloading item 2 of 2"})
            QVERIFY(!show_engine_line(records, row, line));
        QCOMPARE(records.at(row).videos.size(), 2);
        QCOMPARE(video_texts(records.at(row)),
                 QStringList({"v4.mp4 | - | - | Succeed", "Video 2 | - | - | download"}));
    }

    void a_playlist_comes_back_from_the_history()
    {
        TaskRecords records;
        const QList<HistoryRow> rows = {
            {"http://list",
             "/v",
             {TaskState::stopped, "", "~3.00MiB", tessel::ByteCount{3 << 20, true}},
             {{1, "a.mp4", {TaskState::succeeded, "", "1.00MiB", tessel::ByteCount{1 << 20}}},
              {2, "b.mp4", {TaskState::stopped, "", "2.00MiB", tessel::ByteCount{2 << 20}}}}},
            {"http://single",
             "/v",
             {TaskState::succeeded, "", "1.00MiB", tessel::ByteCount{1 << 20}}}};
        records.restore(rows);
        // The playlist's size and percent are worked out from its videos. 1 MiB and 2 MiB are both
        // exact, so the sum reads 3.00MiB without the "~" that was kept, and one video of two
        // succeeded, which gives 50.0%.
        QCOMPARE(texts(records.at(0)),
                 QStringList({"http://list", "3.00MiB", "50.0%", "-", "-", "Stopped"}));
        QCOMPARE(video_texts(records.at(0)),
                 QStringList({"a.mp4 | 1.00MiB | - | Succeed", "b.mp4 | 2.00MiB | - | Stopped"}));
        QVERIFY(records.at(1).videos.isEmpty());
        const QList<HistoryRow> kept = records.history_rows();
        // Of the playlist only the videos are compared as a whole, since the size of its own row
        // was worked out anew. The single download has to come back unchanged.
        QCOMPARE(kept[0].videos, rows[0].videos);
        QCOMPARE(kept[1], rows[1]);
    }
};

QTEST_GUILESS_MAIN(TestTaskRecords)
#include "tst_task_records.moc"
