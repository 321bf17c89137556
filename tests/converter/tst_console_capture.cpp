#include "console.h"
#include "output_view.h"

#include <QPlainTextEdit>
#include <QTest>

#include <cstdio>
#include <unistd.h>

// Whatever reaches the standard file descriptors shows in the output area.
class TestConsoleCapture : public QObject
{
    Q_OBJECT

private slots:
    void c_library_and_qt_messages_reach_the_output_area()
    {
        QPlainTextEdit output;
        const tessel::ConsoleRedirection console(&output);
        tessel::capture_standard_streams();
        std::printf("from printf\n");
        std::fprintf(stderr, "from stderr\n");
        qWarning("from Qt");
        std::fflush(stdout);
        const bool all = QTest::qWaitFor(
            [&] {
                const QString text = output.toPlainText();
                return text.contains("from printf") && text.contains("from stderr") &&
                       text.contains("from Qt");
            },
            5000);
        // The test's own report goes back to the console before anything can fail.
        ::dup2(tessel::console_fd(tessel::Stream::out), STDOUT_FILENO);
        ::dup2(tessel::console_fd(tessel::Stream::err), STDERR_FILENO);
        QVERIFY2(all, qPrintable(output.toPlainText()));
        QVERIFY(output.toPlainText().contains("from printf\n\n"));
    }
};

QTEST_MAIN(TestConsoleCapture)
#include "tst_console_capture.moc"
