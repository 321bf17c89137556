#include "batch_progress.h"
#include "task_rows.h"

#include <QTest>

using tessel::TaskRecords;

// The task bar's one figure for all downloads, followed through a day's downloads.
class TestBatchProgress : public QObject
{
    Q_OBJECT

    static void end(TaskRecords &records, const QString &url)
    {
        records.set_running(records.row_of(url), false);
        records.set_state(records.row_of(url), tessel::TaskState::succeeded);
    }

private slots:
    void the_figure_follows_every_row_since_the_last_idle_moment()
    {
        TaskRecords records;
        tessel::BatchProgress progress;
        QCOMPARE(progress.update(records), std::nullopt);

        records.add_rows({"http://a", "http://b"}, "/v");
        QCOMPARE(progress.update(records), 0);
        show_line(records, "http://a", "[download]  50.0% of 10.00MiB at 1.00MiB/s ETA 00:05");
        QCOMPARE(progress.update(records), 250);

        // An ended row counts as whole: the figure never falls back when one ends.
        end(records, "http://a");
        show_line(records, "http://b", "[download]  50.0% of 10.00MiB at 1.00MiB/s ETA 00:05");
        QCOMPARE(progress.update(records), 750);
        // A row added meanwhile joins the batch.
        records.add_rows({"http://c"}, "/v");
        QCOMPARE(progress.update(records), 500);
        // A row removed leaves it.
        QVERIFY(records.remove("http://a"));
        QCOMPARE(progress.update(records), 250);

        end(records, "http://b");
        end(records, "http://c");
        QCOMPARE(progress.update(records), std::nullopt);
        // The next batch starts afresh: the finished rows stay in the table, not in it.
        records.add_rows({"http://d"}, "/v");
        QCOMPARE(progress.update(records), 0);
    }
};

QTEST_GUILESS_MAIN(TestBatchProgress)
#include "tst_batch_progress.moc"
