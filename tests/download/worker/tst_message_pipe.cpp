/*
 * These tests drive the worker's message channel from both ends: text goes through a TeeOut into a
 * MessagePipe on a real POSIX pipe, and the raw bytes read back are split into messages with
 * take_message. One test feeds hand-encoded frames in slowly, and another writes to a pipe that
 * has no reader.
 */
#include "message_pipe.h"
#include "tee_out.h"

#include <QTest>

#include <csignal>
#include <unistd.h>

class TestMessagePipe : public QObject
{
    Q_OBJECT

private slots:
    void tee_out_sends_each_write_trimmed_data()
    {
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<QStringList>("messages");

        QTest::newRow("progress redraw with padding")
            << QStringList{"\r[download]  45.3% of 10.00MiB  "}
            << QStringList{"[download]  45.3% of 10.00MiB"};
        // A write that trims to nothing still travels as a message of its own, so two writes give
        // two messages here.
        QTest::newRow("printed line is text then empty message")
            << QStringList{"[Succeed] download successfully!", "\n"}
            << QStringList{"[Succeed] download successfully!", ""};
        QTest::newRow("inner line ends kept")
            << QStringList{"\n first\n\nsecond \t\n"} << QStringList{"first\n\nsecond"};
        QTest::newRow("Unicode spaces trimmed")
            << QStringList{QString(QChar(0x3000)) + "x" + QChar(0xa0) + QChar(0x2003)}
            << QStringList{"x"};
        QTest::newRow("non-ASCII kept") << QStringList{"Jérôme 😀"} << QStringList{"Jérôme 😀"};
    }

    void tee_out_sends_each_write_trimmed()
    {
        QFETCH(QStringList, writes);
        QFETCH(QStringList, messages);
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        {
            // The read loop below ends only once the write end is closed, so the pipe has to go
            // out of scope first. Nothing reads during the writes, so they must fit in the
            // kernel's pipe buffer.
            tessel::MessagePipe pipe(fds[1]);
            const tessel::TeeOut tee(pipe);
            for (const QString &text : writes)
                tee.write(text);
        }
        QByteArray received;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
            received.append(buffer, n);
        ::close(fds[0]);

        QStringList taken;
        while (const auto message = tessel::take_message(received))
            taken << *message;
        QCOMPARE(taken, messages);
        QVERIFY(received.isEmpty());
    }

    void partial_frames_wait_for_the_rest()
    {
        const QByteArray frames = tessel::encode_message("first") + tessel::encode_message("") +
                                  tessel::encode_message("third\nline");
        QByteArray buffer;
        QStringList taken;
        // Feeding one byte at a time tries every possible cut. An empty message comes back as an
        // engaged optional, distinct from the nullopt of an unfinished frame.
        for (const char byte : frames) {
            buffer.append(byte);
            while (const auto message = tessel::take_message(buffer))
                taken << *message;
        }
        QCOMPARE(taken, QStringList({"first", "", "third\nline"}));
    }

    void send_on_a_closed_pipe_throws()
    {
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        ::close(fds[0]);
        // By default SIGPIPE would end the test process; ignored, the write fails with an error
        // instead. The setting holds for the whole process.
        std::signal(SIGPIPE, SIG_IGN);
        tessel::MessagePipe pipe(fds[1]);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, pipe.send("lost"));
    }
};

QTEST_GUILESS_MAIN(TestMessagePipe)
#include "tst_message_pipe.moc"
