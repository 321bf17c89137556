#include "console.h"

#include <QMutex>
#include <QStringList>
#include <QTest>

#include <cstdio>
#include <unistd.h>

// Whatever reaches the standard file descriptors is printed line by line.
class TestConsoleCapture : public QObject
{
    Q_OBJECT

private slots:
    void c_library_and_qt_messages_are_printed()
    {
        QMutex mutex;
        QStringList writes;
        const auto collect = [&](const QString &text) {
            const QMutexLocker lock(&mutex);
            writes << text;
        };
        const auto text = [&] {
            const QMutexLocker lock(&mutex);
            return writes.join('|');
        };
        tessel::set_stream_writer(tessel::Stream::out, collect);
        tessel::set_stream_writer(tessel::Stream::err, collect);
        tessel::capture_standard_streams();
        std::printf("from printf\n");
        std::fprintf(stderr, "from stderr\n");
        qWarning("from Qt");
        std::fflush(stdout);
        const bool all = QTest::qWaitFor(
            [&] {
                const QString now = text();
                return now.contains("from printf") && now.contains("from stderr") &&
                       now.contains("from Qt");
            },
            5000);
        // The test's own report goes back to the console before anything can fail.
        ::dup2(tessel::console_fd(tessel::Stream::out), STDOUT_FILENO);
        ::dup2(tessel::console_fd(tessel::Stream::err), STDERR_FILENO);
        tessel::set_stream_writer(tessel::Stream::out, {});
        tessel::set_stream_writer(tessel::Stream::err, {});
        QVERIFY2(all, qPrintable(text()));
        // A printed line: its text, then its line end, as two writes.
        QVERIFY(text().contains("from printf|\n"));
    }
};

QTEST_GUILESS_MAIN(TestConsoleCapture)
#include "tst_console_capture.moc"
