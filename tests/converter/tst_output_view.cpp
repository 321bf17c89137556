/*
 * Tests the text area that serves as the program's console, from single writes to the output of
 * child processes. init() gives each test a fresh area, button and redirection. What other threads
 * print reaches the area through the main thread's event loop, so tests poll with the QTRY macros
 * or use run(), which keeps that loop turning while run_cmd works on a second thread. lines() then
 * gives the shown text without its empty lines, and tests that care about those read the area
 * directly.
 */
#include "console.h"
#include "gui_thread.h"
#include "output_view.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <atomic>
#include <memory>
#include <thread>
#include <unistd.h>

// The output area as the program's console, and the command runner that streams into it.
class TestOutputView : public QObject
{
    Q_OBJECT

    std::unique_ptr<QPlainTextEdit> output_;
    std::unique_ptr<QPushButton> button_;
    std::unique_ptr<tessel::ConsoleRedirection> console_;

    // Each printed line is followed by an empty one, so "a\n\nb\n\n" splits into "a", "", "b", "",
    // "" and comes back as {"a", "b"}.
    QStringList lines() const
    {
        QStringList all = output_->toPlainText().split('\n');
        all.removeAll(QString());
        return all;
    }

    // Runs the command on a thread of its own, as the converter does, and waits for its end.
    bool run(const QStringList &cmd, const std::function<void()> &while_running = {})
    {
        std::atomic<bool> finished = false;
        const tessel::GuiThread gui(button_.get());
        // The runner holds references to locals of this method, so it must be joined before they
        // go out of scope.
        std::thread runner([&] {
            tessel::run_cmd(gui, button_.get(), cmd);
            finished = true;
        });
        // Called on the main thread, so it may touch the widgets, but it has to turn the event
        // loop itself to see new text.
        if (while_running)
            while_running();
        // qWaitFor handles events between its checks, which lets the runner's text and button
        // changes through. A bare join() here would hold them up.
        const bool ended = QTest::qWaitFor([&] { return finished.load(); }, 30000);
        runner.join();
        // The runner may set the flag while its last text is still queued, so one more round of
        // events delivers it before the caller compares.
        QCoreApplication::processEvents();
        return ended;
    }

private slots:
    void init()
    {
        output_ = std::make_unique<QPlainTextEdit>();
        button_ = std::make_unique<QPushButton>("Convert");
        console_ = std::make_unique<tessel::ConsoleRedirection>(output_.get());
    }

    void cleanup()
    {
        // The redirection was built on the area's raw pointer, so it goes first.
        console_.reset();
        button_.reset();
        output_.reset();
    }

    // A write loses its outer white space and gains one line end, so "  word \n" shows as "word\n"
    // and an empty write still makes a line.
    void writes_data()
    {
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QStringList{""} << "\n";
        QTest::newRow("blanks only") << QStringList{" \t "} << "\n";
        QTest::newRow("outer white space removed") << QStringList{"  word \n"} << "word\n";
        QTest::newRow("inner line breaks kept") << QStringList{"a\n\nb"} << "a\n\nb\n";
    }

    void writes()
    {
        QFETCH(QStringList, writes);
        QFETCH(QString, text);
        const tessel::TextRedirector redirector(output_.get(), "stderr");
        for (const QString &write : writes)
            redirector.write(write);
        QCOMPARE(output_->toPlainText() + '\n', text + '\n');
        QVERIFY(output_->isReadOnly());
    }

    void selection_and_scroll_survive_new_text()
    {
        // The area is far too low for 100 lines, so the scroll bar gets a range to test.
        output_->resize(300, 100);
        output_->show();
        QVERIFY(QTest::qWaitForWindowExposed(output_.get()));
        const tessel::TextRedirector redirector(output_.get());
        for (int i = 0; i < 100; ++i)
            redirector.write(QString("line %1").arg(i));
        QScrollBar *scroll = output_->verticalScrollBar();
        QCOMPARE(scroll->value(), scroll->maximum());

        // Scrolled up with a selection: both stay while text arrives.
        scroll->setValue(10);
        QTextCursor selection(output_->document()->findBlockByNumber(10));
        selection.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        output_->setTextCursor(selection);
        for (int i = 100; i < 200; ++i)
            redirector.write(QString("line %1").arg(i));
        QCOMPARE(output_->textCursor().selectedText(), QString("line 10"));
        QCOMPARE(scroll->value(), 10);

        // Back at the end, the view follows again.
        scroll->setValue(scroll->maximum());
        redirector.write("last");
        QCOMPARE(scroll->value(), scroll->maximum());
        QCOMPARE(output_->textCursor().selectedText(), QString("line 10"));
    }

    void printed_line_is_followed_by_an_empty_line()
    {
        tessel::print_line("format = '.mp3'");
        tessel::print_line("oops", tessel::Stream::err);
        // Printed on the window's own thread, the lines wait for its event loop like any others.
        QTRY_COMPARE_WITH_TIMEOUT(output_->toPlainText(), QString("format = '.mp3'\n\noops\n\n"),
                                  5000);
    }

    void lines_from_threads_arrive_whole_and_in_order()
    {
        const auto print = [](const QString &who) {
            for (int i = 0; i < 500; ++i)
                tessel::print_line(QString("%1 %2").arg(who).arg(i));
        };
        std::thread a(print, "a"), b(print, "b");
        a.join();
        b.join();
        QTRY_COMPARE_WITH_TIMEOUT(lines().size(), 1000, 5000);
        // The two threads may mix in any order, but each one's own lines must count up from 0, so
        // each has a counter. "b 17" leaves 17 after mid(2), and a torn line would break the
        // count.
        int next_a = 0, next_b = 0;
        for (const QString &line : lines()) {
            int &next = line.startsWith("a ") ? next_a : next_b;
            QCOMPARE(line.mid(2).toInt(), next++);
        }
        QCOMPARE(output_->toPlainText().count("\n\n"), 1000);
    }

    void area_keeps_the_most_recent_lines()
    {
        // Every printed line takes two blocks, its text and an empty one, so this prints about
        // twice what the area keeps and the oldest lines must go.
        for (int i = 0; i < tessel::ConsoleRedirection::kept_lines; ++i)
            tessel::print_line(QString::number(i));
        QTRY_COMPARE_WITH_TIMEOUT(output_->blockCount(), tessel::ConsoleRedirection::kept_lines,
                                  5000);
        QVERIFY(output_->toPlainText().endsWith(
            QString::number(tessel::ConsoleRedirection::kept_lines - 1) + "\n\n"));
    }

    // The doubled backslashes reach printf as escapes, and printf makes the real bytes of them.
    // "done!" comes from run_cmd, not from the child, so it closes every row.
    void run_cmd_cuts_lines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("CR LF and LF")
            << QByteArray("a\\r\\nb\\n") << QStringList{"a", "b", "done!"};
        // A lone CR ends a line as LF does, so each update shows on its own.
        QTest::newRow("three progress updates")
            << QByteArray("frame=1\\rframe=2\\rframe=3\\r\\n")
            << QStringList{"frame=1", "frame=2", "frame=3", "done!"};
        QTest::newRow("unfinished tail dropped")
            << QByteArray("a\\nrest") << QStringList{"a", "done!"};
        QTest::newRow("blank lines skipped")
            << QByteArray("\\n  \\n\\t\\nx\\n") << QStringList{"x", "done!"};
        // Octal 351 is the single byte 0xE9, which is no valid UTF-8 before "r" and becomes one
        // U+FFFD.
        QTest::newRow("invalid UTF-8 replaced")
            << QByteArray("J\\351r\\n") << QStringList{"J\uFFFDr", "done!"};
        QTest::newRow("nothing at all") << QByteArray("") << QStringList{"done!"};
    }

    void run_cmd_cuts_lines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, shown);
        QVERIFY(run({"printf", QString::fromLatin1(bytes)}));
        QCOMPARE(lines(), shown);
        QVERIFY(button_->isEnabled());
    }

    void lines_show_while_the_child_runs()
    {
        bool seen_while_running = false;
        bool disabled_while_running = false;
        // The pause leaves two seconds in which "first" has to show before "done!" does. The
        // results go into flags because a QVERIFY inside the lambda would only leave the lambda.
        QVERIFY(run({"sh", "-c", "echo first; sleep 2; echo second"}, [&] {
            seen_while_running =
                QTest::qWaitFor([&] { return lines().contains("first"); }, 10000) &&
                !lines().contains("done!");
            disabled_while_running = !button_->isEnabled();
        }));
        QVERIFY(seen_while_running);
        QVERIFY(disabled_while_running);
        QCOMPARE(lines(), QStringList({"first", "second", "done!"}));
        QVERIFY(button_->isEnabled());
    }

    void names_that_are_not_utf8_show_with_replacement_characters()
    {
        // The real ffmpeg converts a file whose name holds a Latin-1 byte; Qt cannot hold such
        // a name in a QString, so the shell makes it.
        const QTemporaryDir dir;
        // The argument after the script is its $0, so the folder arrives as $1. The first ffmpeg
        // makes a one-second input, and exec then lets the second take the shell's place.
        const QString script =
            "cd \"$1\" && in=$(printf 'in\\351.wav') && out=$(printf 'out\\351.mp3') && "
            "ffmpeg -v error -f lavfi -i sine=duration=1 \"$in\" && "
            "exec ffmpeg -hide_banner -i \"$in\" \"$out\"";
        QVERIFY(run({"sh", "-c", script, "sh", dir.path()}));

        const QStringList shown = lines();
        const QString input = QString("Input #0, wav, from 'in%1.wav':").arg(QChar(0xFFFD));
        const QString output = QString("Output #0, mp3, to 'out%1.mp3':").arg(QChar(0xFFFD));
        QVERIFY2(shown.contains(input) && shown.contains(output), qPrintable(shown.join('\n')));
        // What follows the name is all there.
        QVERIFY(shown.indexOf(output) < shown.size() - 2);
        QCOMPARE(shown.last(), QString("done!"));
        // access() takes the raw bytes of the name, which a QString could not carry.
        QVERIFY(::access((QFile::encodeName(dir.path()) + "/out\351.mp3").constData(), R_OK) == 0);
    }

    void failures_still_end_with_done()
    {
        QVERIFY(run({"sh", "-c", "echo broken >&2; exit 3"}));
        QCOMPARE(lines(), QStringList({"broken", "done!"}));
        // Cleared so that the two lines counted below belong to the second command alone.
        output_->clear();
        QVERIFY(run({"/nonexistent/ffmpeg", "-i", "x"}));
        QCOMPARE(lines().size(), 2);
        QVERIFY(lines()[0].startsWith("cannot start '/nonexistent/ffmpeg'"));
        QCOMPARE(lines()[1], QString("done!"));
        QVERIFY(button_->isEnabled());
    }
};

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestOutputView)
#include "tst_output_view.moc"
