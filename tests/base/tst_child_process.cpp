/*
 * Runs small shell scripts as real children and checks what a caller sees of them: why a start
 * fails, how an end is named, how output arrives and how stopping works. A test takes a setup from
 * shell(), changes its fields before start(), then reads through output_of() or one of the child's
 * own reading calls. How the child ended is asked for last, once it has been waited for or
 * stopped.
 */
#include "child_process.h"
#include "processes.h"
#include "timing.h"

#include <QElapsedTimer>
#include <QTest>

#include <optional>
#include <thread>

namespace {

// The script travels as one argument after -c, so the shell itself parses its quotes, semicolons
// and redirections.
tessel::ChildProcess::Setup shell(const QString &script)
{
    tessel::ChildProcess::Setup setup;
    setup.program = "/bin/sh";
    setup.arguments = QStringList{"-c", script};
    return setup;
}

// Everything the child writes until it ends.
QByteArray output_of(tessel::ChildProcess &child)
{
    QByteArray output;
    // The bound holds for one wait, not for the whole reading. The read after the loop collects
    // what is left once a wait reports no more output.
    while (child.wait_for_output(int(time_bound(10000))))
        output += child.read_output();
    return output + child.read_output();
}

} // namespace

// The one way the program starts, reads, stops and reaps its children.
class TestChildProcess : public QObject
{
    Q_OBJECT

private slots:
    void a_program_that_cannot_start_says_why()
    {
        tessel::ChildProcess child;
        tessel::ChildProcess::Setup setup;
        setup.program = "/nonexistent/tool";
        const tessel::Outcome<void> started = child.start(setup);
        QVERIFY(!started);
        QVERIFY2(!started.reason().isEmpty(), qPrintable(started.reason()));
    }

    void how_a_child_ended_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("failure"); // null: none
        QTest::newRow("exit status 0") << "exit 0" << QString();
        QTest::newRow("exit status 3") << "exit 3"
                                       << "exit status 3";
        // In the script, $$ is the shell's own process id: the shell kills itself, so there is no
        // exit status to name.
        QTest::newRow("killed") << "kill -9 $$"
                                << "stopped unexpectedly";
    }

    void how_a_child_ended()
    {
        QFETCH(QString, script);
        QFETCH(QString, failure);
        tessel::ChildProcess child;
        QVERIFY(child.start(shell(script)));
        child.wait_for_end();
        // A null and an empty QString compare equal, so the row without a failure asks for an
        // empty reason.
        QCOMPARE(child.end_outcome().reason(), failure);
    }

    void input_is_the_null_device_unless_written_data()
    {
        QTest::addColumn<bool>("input");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("null device") << false << QByteArray();
        QTest::newRow("written") << true << QByteArray("abc");
    }

    void input_is_the_null_device_unless_written()
    {
        QFETCH(bool, input);
        QFETCH(QByteArray, output);
        tessel::ChildProcess child;
        // cat ends when its input does. The written row therefore also needs the pipe to be closed
        // after the text, or the child would still be running at the end.
        tessel::ChildProcess::Setup setup = shell("cat");
        setup.input = input;
        QVERIFY(child.start(setup));
        if (input)
            child.write_input("abc");
        // A child reading anything but the null device or a closed pipe would wait forever.
        QCOMPARE(output_of(child), output);
        QVERIFY(!child.is_running());
    }

    void errors_join_the_output_only_when_merged()
    {
        for (const bool merged : {true, false}) {
            tessel::ChildProcess child;
            tessel::ChildProcess::Setup setup = shell("echo out; echo err >&2");
            setup.merged = merged;
            QVERIFY(child.start(setup));
            // The shell runs the two echoes one after the other, so their order in a shared pipe
            // is fixed.
            QCOMPARE(output_of(child), merged ? QByteArray("out\nerr\n") : QByteArray("out\n"));
        }
    }

    void lines_are_cut_as_they_arrive()
    {
        tessel::ChildProcess child;
        // The pause splits the output into two arrivals. The "d" has no line end, so it is not
        // handed over as a piece but stays in the cutter's tail.
        QVERIFY(child.start(shell("printf 'a\\rb\\n'; sleep 0.2; printf 'c\\nd'")));
        tessel::LineCutter cutter;
        QByteArrayList pieces;
        child.read_lines_to_end(cutter,
                                [&](QByteArrayView piece) { pieces << piece.toByteArray(); });
        QCOMPARE(pieces, QByteArrayList({"a", "b", "c"}));
        QCOMPARE(cutter.tail(), QByteArray("d"));
    }

    // Each write comes whole, line breaks and all, however long, from the child and from what
    // it starts; one that writes whole pages joins the next.
    void writes_come_apart_as_written()
    {
        tessel::ChildProcess child;
        // The 10000 bytes are two pages of 4096 and 1808 bytes more, not whole pages, so this
        // write stays apart from the next. The last write goes to standard error and is expected
        // in the same sequence.
        tessel::ChildProcess::Setup setup = shell("printf 'a\\rb\\nc'; printf 'd\\n'; python3 -c "
                                                  "'import os; os.write(1, b\"x\" * 10000)'; "
                                                  "sh -c \"printf 'e\\nf'\" >&2");
        setup.writes_apart = true;
        QVERIFY(child.start(setup));
        // The last entry is the write being gathered. It is empty until a first part comes, which
        // is what the check on begins relies on.
        QByteArrayList writes = {{}};
        QVERIFY(child.read_writes_to_end([&](QByteArrayView part, bool begins, bool ends) {
            QVERIFY(begins == writes.last().isEmpty());
            writes.last() += part.toByteArray();
            if (ends)
                writes << QByteArray();
        }));
        // Each end of a write opened a new entry, so an empty one is left over.
        writes.removeLast();
        QCOMPARE(writes, QByteArrayList({"a\rb\nc", "d\n", QByteArray(10000, 'x'), "e\nf"}));
        QVERIFY(!child.is_running());
    }

    void stop_asks_first_and_kills_after_the_grace_time()
    {
        tessel::ChildProcess polite;
        QVERIFY(polite.start(shell("sleep 100")));
        QElapsedTimer timer;
        timer.start();
        polite.stop(int(time_bound(10000)));
        // A plain sleep ends at the request, so stop() must return long before its grace time of
        // 10000 is used up.
        QVERIFY(timer.elapsed() < time_bound(5000));
        QVERIFY(!polite.is_running());

        tessel::ChildProcess deaf;
        // Says when it ignores the request, so the request comes after.
        QVERIFY(deaf.start(shell("trap '' TERM; echo deaf; while :; do sleep 0.1; done")));
        QVERIFY(deaf.wait_for_output(int(time_bound(5000))));
        timer.restart();
        // The shell ignores the request, so stop() has to wait out the 300 ms before it kills.
        deaf.stop(300);
        QVERIFY(timer.elapsed() >= 300);
        QVERIFY(!deaf.is_running());
        QCOMPARE(deaf.end_outcome().reason(), QString("stopped unexpectedly"));
    }

    void ending_a_group_leader_ends_what_it_started()
    {
        tessel::ChildProcess child;
        // The script prints the process id of the sleep in the background, then waits, so the
        // shell is still there as leader when the test ends it.
        tessel::ChildProcess::Setup setup = shell("sleep 100 & echo $!; wait");
        setup.leads_group = true;
        QVERIFY(child.start(setup));
        QVERIFY(child.wait_for_output(int(time_bound(5000))));
        const qint64 grandchild = child.read_output().trimmed().toLongLong();
        // toLongLong() gives 0 for text that is no number, so this also catches a line that was
        // not a process id.
        QVERIFY(grandchild > 0);
        // From another thread, as the window stops a download.
        std::thread([&child] { child.end(true); }).join();
        child.wait_for_end();
        // The sleep is the shell's child, not the test's, so wait_for_end() tells nothing about it
        // and its end has to be polled for.
        QTRY_VERIFY_WITH_TIMEOUT(processes::has_ended(grandchild), time_bound(5000));
    }
};

QTEST_GUILESS_MAIN(TestChildProcess)
#include "tst_child_process.moc"
