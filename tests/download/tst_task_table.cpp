/*
 * Checks the table model that presents download records to views. Engine output goes line by line
 * into the records, the table built on them follows, and the tests read it back as row texts, as
 * typed roles and through its change signal. The records are declared before the table in each
 * test, so they outlive it. The last test also pins the timing: changes are gathered and told
 * together, except where a row must show at once.
 */
#include "shown_text.h"
#include "task_rows.h"
#include "task_table.h"
#include "worker_protocol.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using tessel::TaskRecords;
using tessel::TaskState;
using tessel::TaskTable;

// The model the task view shows: the download records as rows of texts and roles.
class TestTaskTable : public QObject
{
    Q_OBJECT

private slots:
    // Follows two records through several messages and checks that a line for one leaves the other
    // row alone.
    void rows_follow_their_messages()
    {
        TaskRecords records;
        TaskTable table(records);
        // Watches the model's signals for the rest of the test and reports a failure if they break
        // the rules of Qt's item models.
        QAbstractItemModelTester tester(&table);
        const QStringList headings = {"URL", "Size", "Percent", "ETA", "Speed", "Status"};
        QCOMPARE(table.columnCount(), headings.size());
        for (int column = 0; column < headings.size(); ++column)
            QCOMPARE(table.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
                     headings[column]);

        // The tag in brackets becomes the status; columns the line says nothing about hold "-".
        show_line(records, "http://a", "[generic] Extracting URL");
        QCOMPARE(table.row_values(0), QStringList({"http://a", "-", "-", "-", "-", "generic"}));

        // The extra blanks before the size are dropped, but the speed keeps one leading blank, "
        // 1.20MiB/s", and the display text must match it exactly.
        show_line(records, "http://b", "[download]  45.3% of   10.00MiB at  1.20MiB/s ETA 00:07");
        QCOMPARE(table.row_values(1),
                 QStringList({"http://b", "10.00MiB", "45.3%", "00:07", " 1.20MiB/s", "download"}));
        QCOMPARE(table.index(1, TaskTable::speed_column).data().toString(), " 1.20MiB/s");

        // A tag-only message changes only the status; an untagged one empties it.
        show_line(records, "http://b", "[Succeed] download successfully!");
        QCOMPARE(table.row_values(1),
                 QStringList({"http://b", "10.00MiB", "45.3%", "00:07", " 1.20MiB/s", "Succeed"}));
        show_line(records, "http://b", "Reading options from STDIN");
        QCOMPARE(table.row_values(1).last(), QString());
        QCOMPARE(table.row_values(0), QStringList({"http://a", "-", "-", "-", "-", "generic"}));
        QCOMPARE(table.rowCount(), 2);
        // A row past the end gives an empty list instead of failing.
        QCOMPARE(table.row_values(2), QStringList());
    }

    void roles_give_the_typed_record()
    {
        TaskRecords records;
        TaskTable table(records);
        // Creates row 0 with a folder and the running flag set; both come back through the roles
        // below.
        records.row_for("http://a", "/videos", true);
        show_line(records, "http://a", "[download]  45.3% of 10.00MiB");
        show_line(records, "http://b", "[download]  12.0% of 10.00MiB");
        // The result line ends the run: row 1 turns to failed and not running, but keeps the
        // progress it had reached.
        show_line(records, "http://b", tessel::result_line(tessel::RunResult::failed));
        records.set_state(records.row_for("http://c", {}, true), TaskState::queued);
        // The roles are asked of the percent column, though most of them describe the record as a
        // whole.
        const auto role = [&](int row, TaskTable::Role role) {
            return table.index(row, TaskTable::percent_column).data(role);
        };
        QCOMPARE(role(0, TaskTable::running_role).toBool(), true);
        QCOMPARE(role(0, TaskTable::folder_role).toString(), QString("/videos"));
        // Progress is a whole number of tenths of a percent, so 45.3% becomes 453 and 12.0%
        // becomes 120.
        QCOMPARE(role(0, TaskTable::progress_role).toInt(), 453);
        QCOMPARE(role(0, TaskTable::state_role).value<TaskState>(), TaskState::engine);
        QCOMPARE(role(1, TaskTable::running_role).toBool(), false);
        QCOMPARE(role(1, TaskTable::folder_role).toString(), QString());
        QCOMPARE(role(1, TaskTable::progress_role).toInt(), 120);
        QCOMPARE(role(1, TaskTable::state_role).value<TaskState>(), TaskState::failed);
        // A record that has had no percent gives an invalid value, which a view can tell from a
        // progress of 0.
        QVERIFY(!role(2, TaskTable::progress_role).isValid());
        QCOMPARE(role(2, TaskTable::state_role).value<TaskState>(), TaskState::queued);
        // No line was shown for this record, so the status text comes from its state.
        QCOMPARE(table.row_values(2).last(), QString("Queued"));

        records.set_running(0, false);
        QCOMPARE(role(0, TaskTable::running_role).toBool(), false);
    }

    void status_tooltip_gives_the_last_error_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("engine error") << QStringList{"[generic] Extracting URL: http://a",
                                                     "ERROR: [generic] None: Unable to download "
                                                     "webpage: HTTP Error 404: File not found",
                                                     "[Failed] download failed!"}
                                      << "[generic] None: Unable to download webpage: HTTP Error "
                                         "404: File not found";
        // The later error wins, without its "ERROR:" prefix and the blanks around it; status lines
        // in between do not clear it.
        QTest::newRow("the last of several")
            << QStringList{"ERROR: first", "[Failed] x", "ERROR:   second  ", "[Failed] y"}
            << "second";
        // Without an error line the tooltip falls back to the status text.
        QTest::newRow("no error line")
            << QStringList{"[download] 100% of 1.00MiB", "[Failed] download failed!"} << "Failed";
        // Qt tooltips draw text that looks like markup as rich text. An error may quote a web
        // page, so its tags must appear as characters, and the image must not be loaded.
        QTest::newRow("markup and a local image")
            << QStringList{"ERROR: <h1>big</h1><img src=\"/local/file.png\"> &amp; <b>x",
                           "[Failed] download failed!"}
            << "<h1>big</h1><img src=\"/local/file.png\"> &amp; <b>x";
        // "ERROR:" counts at the start of a line only; here it is part of a file name.
        QTest::newRow("ERROR: inside a line")
            << QStringList{"[download] Destination: ERROR: a.mp4", "[Failed] download failed!"}
            << "Failed";
    }

    void status_tooltip_gives_the_last_error()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, tooltip);
        TaskRecords records;
        TaskTable table(records);
        // As a run hands them over: several lines to one record.
        show_lines(records, "http://a", lines.mid(0, 1));
        // The rest arrives in a second call, so the log and the last error must carry on from the
        // first.
        show_lines(records, "http://a", lines.mid(1));
        const QModelIndex status = table.index(0, TaskTable::status_column);
        QCOMPARE(shown_tooltip(status), tooltip);
        // The error belongs to the status column; the address column keeps its own tooltip.
        QCOMPARE(shown_tooltip(table.index(0, TaskTable::url_column)), QString("http://a"));
        // The log keeps the lines as they came, prefixes and blanks included.
        QCOMPARE(status.data(TaskTable::log_role).toStringList(), lines);
    }

    void views_hear_of_changes_at_most_every_interval()
    {
        TaskRecords records;
        TaskTable table(records);
        QAbstractItemModelTester tester(&table);
        QSignalSpy changed(&table, &TaskTable::dataChanged);
        // The first change after a quiet interval shows at once.
        show_line(records, "http://0", "[download] 1.0% of 1.00MiB");
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].value<QModelIndex>().row(), 0);
        QCOMPARE(changed[0][1].value<QModelIndex>().row(), 0);
        // What follows within the interval is told in one notice at its end.
        for (int i = 1; i < 3; ++i)
            show_line(records, QString("http://%1").arg(i), "[generic] Extracting URL");
        // Row 0 changes a hundred times, from 0.0% to 99.0%, and just the last value has to reach
        // the view.
        for (int i = 0; i < 100; ++i)
            show_line(records, "http://0", QString("[download] %1.0% of 1.00MiB").arg(i));
        // The event loop has not run since the first notice, so no timer can have fired yet.
        QCOMPARE(changed.size(), 1);
        QTRY_COMPARE(changed.size(), 2);
        // One range covers the changed rows from lowest to highest, 0 to 2, whatever order they
        // changed in.
        QCOMPARE(changed[1][0].value<QModelIndex>().row(), 0);
        QCOMPARE(changed[1][1].value<QModelIndex>().row(), 2);
        QCOMPARE(table.row_values(0).value(TaskTable::percent_column), QString("99.0%"));
        // But a row's first percent waits for no timer, though its engine spoke a moment before.
        // (Whether that line started an interval or was told at once depends on how long the
        // wait above went on after its notice.)
        show_line(records, "http://1", "[download] Destination: a.mp4");
        // Counted after the line without a percent, so the one notice added below belongs to the
        // percent itself.
        const qsizetype before = changed.size();
        show_line(records, "http://1", "[download] 1.0% of 1.00MiB");
        QCOMPARE(changed.size(), before + 1);
        QCOMPARE(changed.last()[0].value<QModelIndex>().row(), 1);
        QCOMPARE(table.row_values(1).value(TaskTable::percent_column), QString("1.0%"));

        // Rows that moved while the notice waited are all told of. The first change is told at
        // once if the interval has passed meanwhile; the next waits either way.
        const qsizetype told = changed.size();
        show_line(records, "http://1", "[download] 3.0% of 1.00MiB");
        show_line(records, "http://2", "[download] Destination: b.mp4");
        QVERIFY(records.remove("http://0"));
        // Requires a notice newer than the count taken above, so that an earlier one cannot
        // satisfy the check.
        QTRY_VERIFY(changed.size() > told && changed.last()[0].value<QModelIndex>().row() == 0 &&
                    changed.last()[1].value<QModelIndex>().row() == 1);
    }
};

// The model and its timer need an event loop but no windows, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestTaskTable)
#include "tst_task_table.moc"
