#include "converter_panel.h"
#include "download_panel.h"
#include "files.h"
#include "home.h"
#include "local_http_server.h"
#include "main.h"
#include "output_view.h"
#include "processes.h"
#include "settings.h"
#include "task_table.h"
#include "timing.h"
#include "tools_panel.h"
#include "worker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

// How late a 16 ms timer fires while it runs, as the GUI would feel it.
class LatenessProbe
{
public:
    LatenessProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            lateness_ << std::max(0.0, double(since_.nsecsElapsed()) / 1e6 - 16);
            since_.restart();
        });
        since_.start();
        timer_.start(16);
    }

    // The given share (0.99 for the 99th percentile) of the lateness seen, in ms.
    double percentile(double share)
    {
        std::sort(lateness_.begin(), lateness_.end());
        return lateness_.isEmpty() ? 0 : lateness_[qsizetype(share * (lateness_.size() - 1))];
    }

private:
    QTimer timer_;
    QElapsedTimer since_;
    QList<double> lateness_;
};

// This process's resident memory, in MiB.
double resident_mib()
{
    const QByteArray status = read_all("/proc/self/status");
    const auto match = QRegularExpression("VmRSS:\\s+(\\d+) kB").match(QString::fromLatin1(status));
    return match.captured(1).toDouble() / 1024;
}

// The stand-in's own figure: the longest time one of its writes waited, in ms.
int longest_blocked_write(const QString &text)
{
    const auto match = QRegularExpression("longest blocked write: (\\d+) ms").match(text);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace

// A million lines, then 50 MB without a line end, from a stand-in engine and a stand-in ffmpeg
// into the real window.
class TestFloods : public QObject
{
    Q_OBJECT

    QTemporaryDir home_;
    QTemporaryDir stand_ins_;
    QByteArray real_path_ = qgetenv("PATH");
    std::unique_ptr<tessel::MainWindow> window_;

    QPlainTextEdit *output() { return window_->frame3->converter().output; }

    // Waits for the stand-in's last line in the output area, then checks and prints the figures.
    // Its checks end only itself: call it last, or check QTest::currentTestFailed() after it.
    void report(const char *what, LatenessProbe &probe, double memory_before)
    {
        int blocked = -1;
        QTRY_VERIFY_WITH_TIMEOUT((blocked = longest_blocked_write(output()->toPlainText())) >= 0,
                                 10000);
        qInfo("%s: event-loop delay p50 %.1f ms, p99 %.1f ms, worst %.1f ms; memory %+.0f MiB; "
              "longest blocked write %d ms",
              what, probe.percentile(0.5), probe.percentile(0.99), probe.percentile(1),
              resident_mib() - memory_before, blocked);
        QVERIFY2(blocked < time_bound(1000), qPrintable(QString::number(blocked)));
        QVERIFY(output()->blockCount() <= tessel::ConsoleRedirection::kept_lines);
        QVERIFY(output()->document()->characterCount() <=
                tessel::ConsoleRedirection::kept_characters);
    }

private slots:
    void initTestCase()
    {
        home::use(home_.path());
        tessel::settings::load();
        for (const char *name : {"yt-dlp", "ffmpeg"})
            QVERIFY(QFile::link(TESSEL_FIXTURES "/flood.py", stand_ins_.filePath(name)));
        qputenv("PATH", QFile::encodeName(stand_ins_.path()) + ':' + qgetenv("PATH"));
        tessel::settings::find_ffmpeg(stand_ins_.filePath("tessel"));
        // The engine changes with the search path between tests: a spare would keep the one
        // it loaded.
        tessel::settings::conf()["keep_engine_ready"] = false;
        window_ = std::make_unique<tessel::MainWindow>();
        window_->root->show();
    }

    void cleanupTestCase() { window_.reset(); }

    void engine_flood()
    {
        const double memory_before = resident_mib();
        LatenessProbe probe;
        tessel::DownloadFrame &frame = *window_->frame1;
        const QString url = "http://127.0.0.1:9/flood.mp4";
        frame.url_entry->setPlainText(url);
        frame.path_entry->setText(home_.path());
        frame.download_video();
        QTRY_VERIFY_WITH_TIMEOUT(frame.run_of(url), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!frame.run_of(url), 240000);
        report("engine flood", probe, memory_before);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(frame.tree->row_values(frame.tree->row_of(url)).value(5), QString("Succeed"));
    }

    void ffmpeg_flood()
    {
        const double memory_before = resident_mib();
        LatenessProbe probe;
        tessel::FrameConverter &converter = window_->frame3->converter();
        converter.file_entry->setText(home_.filePath("in.mp4"));
        converter.convert_click();
        QTRY_VERIFY_WITH_TIMEOUT(output()->toPlainText().endsWith("done!\n\n"), 240000);
        QTRY_VERIFY_WITH_TIMEOUT(converter.btn_convert->isEnabled(), 5000);
        report("ffmpeg flood", probe, memory_before);
    }

    void ten_thousand_addresses()
    {
        // The real engine, on addresses that the local server answers with 404.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", real_path_);
        QTemporaryDir empty;
        LocalHttpServer server;
        QVERIFY(server.start(empty.path()));
        QStringList urls;
        for (int i = 0; i < 10000; ++i)
            urls << server.url(QString("missing%1.mp4").arg(i));
        tessel::DownloadFrame &frame = *window_->frame1;
        frame.url_entry->setPlainText(urls.join('\n'));
        frame.path_entry->setText(home_.path());

        const double memory_before = resident_mib();
        QElapsedTimer pressed;
        pressed.start();
        frame.download_video();
        const qint64 press_ms = pressed.elapsed();
        // The four that start have their rows with their first line; the others at once.
        QVERIFY(frame.tree->rowCount() >= 10000 - 4);

        LatenessProbe probe;
        // Sampled on a thread of its own, so that reading /proc holds up no event.
        double most_memory = 0;
        QByteArrayList most_processes;
        std::atomic<bool> sampling = true;
        std::thread sampler([&] {
            while (sampling) {
                most_memory = std::max(most_memory, resident_mib() - memory_before);
                // Workers and engines; the server and what starts it, and the Setting tab's
                // version checks, are not the downloads'.
                QByteArrayList running;
                for (const qint64 pid : processes::descendants_of(getpid())) {
                    const QByteArray line = processes::command_line(pid).trimmed();
                    if ((line.contains("--download-worker") || line.contains("yt-dlp")) &&
                        !line.endsWith("-version"))
                        running << line.left(60);
                }
                if (running.size() > most_processes.size())
                    most_processes = running;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        QTest::qWait(10000);
        sampling = false;
        sampler.join();
        int ended = 0;
        for (const QString &url : urls)
            ended += !frame.run_of(url);
        QElapsedTimer closing;
        closing.start();
        window_.reset();
        const qint64 closing_ms = closing.elapsed();
        qputenv("PATH", path);

        qInfo("10,000 addresses: press %lld ms; in 10 s %d ended; processes at most %lld; memory "
              "at most %+.0f MiB; event-loop delay p50 %.1f ms, p99 %.1f ms, worst %.1f ms; "
              "closing %lld ms",
              press_ms, ended, qint64(most_processes.size()), most_memory, probe.percentile(0.5),
              probe.percentile(0.99), probe.percentile(1), closing_ms);
        // Four workers and their engines.
        QVERIFY2(most_processes.size() <= 8, most_processes.join('\n').constData());
        QVERIFY(ended > 0);
        QVERIFY2(closing_ms < 3000, qPrintable(QString::number(closing_ms)));
    }
};

int main(int argc, char *argv[])
{
    // Downloads start this program as their worker, as they start tessel in use.
    if (tessel::is_download_worker(argc, argv))
        return tessel::download_worker_main(argc, argv);
    QApplication app(argc, argv);
    TestFloods test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_floods.moc"
