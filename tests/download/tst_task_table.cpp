#include "progress_parser.h"
#include "shown_text.h"
#include "task_table.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <thread>

using tessel::LineRecord;
using tessel::TaskTable;

class TestTaskTable : public QObject
{
    Q_OBJECT

private slots:
    void rows_follow_their_messages()
    {
        TaskTable table;
        QAbstractItemModelTester tester(&table);
        const QStringList headings = {"URL", "Size", "Percent", "ETA", "Speed", "Status"};
        QCOMPARE(table.columnCount(), headings.size());
        for (int column = 0; column < headings.size(); ++column)
            QCOMPARE(table.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
                     headings[column]);

        table.show("http://a", tessel::parse_line("[generic] Extracting URL"));
        QCOMPARE(table.row_values(0), QStringList({"http://a", "-", "-", "-", "-", "generic"}));

        table.show("http://b",
                   tessel::parse_line("[download]  45.3% of   10.00MiB at  1.20MiB/s ETA 00:07"));
        QCOMPARE(table.row_values(1),
                 QStringList({"http://b", "10.00MiB", "45.3%", "00:07", " 1.20MiB/s", "download"}));

        // A tag-only message changes only the status; an untagged one empties it.
        table.show("http://b", tessel::parse_line("[Succeed] download successfully!"));
        QCOMPARE(table.row_values(1),
                 QStringList({"http://b", "10.00MiB", "45.3%", "00:07", " 1.20MiB/s", "Succeed"}));
        table.show("http://b", tessel::parse_line("Reading options from STDIN"));
        QCOMPARE(table.row_values(1).last(), QString());
        QCOMPARE(table.row_values(0), QStringList({"http://a", "-", "-", "-", "-", "generic"}));
        QCOMPARE(table.rowCount(), 2);
    }

    void rows_keep_their_state_beside_their_texts()
    {
        TaskTable table;
        // Known before its row appears.
        table.set_running("http://a", true);
        table.start_run("http://a", "/videos");
        table.show("http://a", tessel::parse_line("[download]  45.3% of 10.00MiB"));
        table.show("http://b", LineRecord{"Failed", "12.0%", {}, {}, {}});
        table.show("http://c", LineRecord{"Queued", {}, {}, {}, {}});
        const auto role = [&](int row, TaskTable::Role role) {
            return table.index(row, TaskTable::percent_column).data(role);
        };
        QCOMPARE(role(0, TaskTable::running_role).toBool(), true);
        QCOMPARE(role(0, TaskTable::folder_role).toString(), QString("/videos"));
        QCOMPARE(role(0, TaskTable::progress_role).toInt(), 453);
        QCOMPARE(role(0, TaskTable::status_role).value<tessel::TaskStatus>(),
                 tessel::TaskStatus::active);
        QCOMPARE(role(1, TaskTable::running_role).toBool(), false);
        QCOMPARE(role(1, TaskTable::folder_role).toString(), QString());
        QCOMPARE(role(1, TaskTable::progress_role).toInt(), 120);
        QCOMPARE(role(1, TaskTable::status_role).value<tessel::TaskStatus>(),
                 tessel::TaskStatus::failed);
        QVERIFY(!role(2, TaskTable::progress_role).isValid());
        QCOMPARE(role(2, TaskTable::status_role).value<tessel::TaskStatus>(),
                 tessel::TaskStatus::queued);

        table.set_running("http://a", false);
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
        QTest::newRow("the last of several")
            << QStringList{"ERROR: first", "[Failed] x", "ERROR:   second  ", "[Failed] y"}
            << "second";
        QTest::newRow("no error line")
            << QStringList{"[download] 100% of 1.00MiB", "[Failed] download failed!"} << "Failed";
        QTest::newRow("markup and a local image")
            << QStringList{"ERROR: <h1>big</h1><img src=\"/local/file.png\"> &amp; <b>x",
                           "[Failed] download failed!"}
            << "<h1>big</h1><img src=\"/local/file.png\"> &amp; <b>x";
        QTest::newRow("ERROR: inside a line")
            << QStringList{"[download] Destination: ERROR: a.mp4", "[Failed] download failed!"}
            << "Failed";
    }

    void status_tooltip_gives_the_last_error()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, tooltip);
        TaskTable table;
        table.start_run("http://a", "/videos");
        // As the downloader hands them over: several lines to one record.
        table.show("http://a", tessel::parse_line(lines.first()), lines.mid(0, 1));
        table.show("http://a", tessel::parse_line(lines.last()), lines.mid(1));
        const QModelIndex status = table.index(0, TaskTable::status_column);
        QCOMPARE(shown_tooltip(status), tooltip);
        QCOMPARE(shown_tooltip(table.index(0, TaskTable::url_column)),
                 QString("http://a"));
        QCOMPARE(status.data(TaskTable::log_role).toStringList(), lines);
    }

    void a_new_run_starts_an_empty_log_that_keeps_its_last_lines()
    {
        TaskTable table;
        table.start_run("http://a", "/videos");
        table.show("http://a", tessel::parse_line("[Failed] x"), {"ERROR: gone", "[Failed] x"});
        table.start_run("http://a", "/videos");
        const QModelIndex status = table.index(0, TaskTable::status_column);
        QCOMPARE(status.data(TaskTable::log_role).toStringList(), QStringList());
        QCOMPARE(shown_tooltip(status), QString("Failed"));

        QStringList lines;
        for (qsizetype i = 0; i < TaskTable::kept_log_lines + 10; ++i)
            lines << QString("[download] line %1").arg(i);
        table.show("http://a", tessel::parse_line(lines.last()), lines);
        const QStringList kept = status.data(TaskTable::log_role).toStringList();
        QCOMPARE(kept.size(), TaskTable::kept_log_lines + 1);
        QCOMPARE(kept[0], TaskTable::log_cut_marker);
        QCOMPARE(kept[1], QString("[download] line 10"));
        QCOMPARE(kept.last(), lines.last());
    }

    void a_history_comes_back_in_one_insertion()
    {
        TaskTable table;
        QAbstractItemModelTester tester(&table);
        table.show("http://a", tessel::parse_line("[Failed] x"));
        QSignalSpy inserted(&table, &TaskTable::rowsInserted);
        QList<tessel::HistoryRow> rows;
        for (int i = 0; i < 10000; ++i)
            rows.append({QString("http://h/%1").arg(i), "/v", "Stopped", "1.00MiB"});
        // A row already shown, and an address kept twice: the row shown, the first kept.
        rows.append({"http://a", "/w", "Succeed", "2.00MiB"});
        rows.append({"http://h/5", "/x", "Failed", "-"});
        table.restore(rows);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(table.rowCount(), 10001);
        QCOMPARE(table.row_values(0).value(TaskTable::status_column), QString("Failed"));
        QCOMPARE(table.row_of("http://h/5"), 6);
        QCOMPARE(table.row_values(6),
                 QStringList({"http://h/5", "1.00MiB", "-", "-", "-", "Stopped"}));
        QCOMPARE(table.index(6, 0).data(TaskTable::folder_role).toString(), QString("/v"));
        QCOMPARE(table.history_rows().size(), 10001);
    }

    void one_endless_line_keeps_its_end_within_the_byte_cap()
    {
        TaskTable table;
        table.start_run("http://a", "/videos");
        const QString endless = "ERROR: " + QString(8 << 20, 'x') + "end";
        table.show("http://a", tessel::parse_line("[Failed] x"), {"[download] before", endless});
        table.show("http://a", tessel::parse_line("[Failed] x"), {"[Failed] x"});
        const QModelIndex status = table.index(0, TaskTable::status_column);
        const QStringList kept = status.data(TaskTable::log_role).toStringList();
        qsizetype characters = 0;
        for (const QString &line : kept)
            characters += line.size();
        QVERIFY(characters <= TaskTable::kept_log_characters + TaskTable::log_cut_marker.size());
        QCOMPARE(kept.first(), TaskTable::log_cut_marker);
        QCOMPARE(kept.last(), QString("[Failed] x"));
        QVERIFY(kept[kept.size() - 2].endsWith("xend"));
        QVERIFY(status.data(Qt::ToolTipRole).toString().size() <
                TaskTable::kept_failure_characters + 100);
    }

    void merged_record_leaves_the_row_as_its_messages_do()
    {
        const QStringList lines = {
            "[download]  45.3% of   10.00MiB at  1.20MiB/s ETA 00:07",
            "[download] Destination: a.mp4",
            "[download]  46.0% of ~  12.00MiB at  2.00MiB/s ETA Unknown",
            "ERROR: unable to download video data: HTTP Error 404: Not Found",
            "[Failed] Something wrong happend while downloading!",
        };
        TaskTable table;
        LineRecord all;
        for (qsizetype count = 1; count <= lines.size(); ++count) {
            const QString one_by_one = QString("http://one/%1").arg(count);
            const QString at_once = QString("http://all/%1").arg(count);
            for (const QString &line : lines.mid(0, count))
                table.show(one_by_one, tessel::parse_line(line));
            all = tessel::merged(all, tessel::parse_line(lines[count - 1]));
            table.show(at_once, all);
            QCOMPARE(table.row_values(table.row_of(at_once)).mid(1),
                     table.row_values(table.row_of(one_by_one)).mid(1));
        }
    }

    void a_url_keeps_its_topmost_row()
    {
        TaskTable table;
        table.show("http://a", LineRecord{"first", {}, {}, {}, {}});
        table.show("http://b", LineRecord{"other", {}, {}, {}, {}});
        table.show("http://a", LineRecord{"again", "5%", {}, {}, {}});
        QCOMPARE(table.rowCount(), 2);
        QCOMPARE(table.row_of("http://a"), 0);
        QCOMPARE(table.row_values(0), QStringList({"http://a", "-", "5%", "-", "-", "again"}));
        QCOMPARE(table.row_of("http://a "), -1);
    }

    void other_threads_write_through_the_gui_thread()
    {
        TaskTable table;
        std::atomic<bool> shown = false;
        std::thread writer([&] {
            shown = table.show("http://a", LineRecord{"x", {}, {}, {}, {}});
        });
        QTRY_COMPARE_WITH_TIMEOUT(table.rowCount(), 1, 5000);
        writer.join();
        QVERIFY(shown);

        table.close();
        std::thread late([&] { shown = table.show("http://b", LineRecord{"y", {}, {}, {}, {}}); });
        late.join();
        QVERIFY(!shown);
        QCOMPARE(table.rowCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestTaskTable)
#include "tst_task_table.moc"
