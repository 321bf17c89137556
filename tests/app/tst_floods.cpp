#include "converter_panel.h"
#include "download_panel.h"
#include "files.h"
#include "main.h"
#include "output_view.h"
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
#include <memory>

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
    std::unique_ptr<tessel::MainWindow> window_;

    QPlainTextEdit *output() { return window_->frame3->converter().output; }

    // Waits for the stand-in's last line in the output area, then checks and prints the figures.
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
        qputenv("HOME", QFile::encodeName(home_.path()));
        tessel::settings::load();
        for (const char *name : {"yt-dlp", "ffmpeg"})
            QVERIFY(QFile::link(TESSEL_FIXTURES "/flood.py", stand_ins_.filePath(name)));
        qputenv("PATH", QFile::encodeName(stand_ins_.path()) + ':' + qgetenv("PATH"));
        tessel::settings::find_ffmpeg(stand_ins_.filePath("tessel"));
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
        QTRY_VERIFY_WITH_TIMEOUT(frame.downloader_of(url), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!frame.downloader_of(url), 240000);
        report("engine flood", probe, memory_before);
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
