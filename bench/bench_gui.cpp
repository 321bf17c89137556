// The GUI side of downloads: how many engine messages a second the monitor handles into the
// task table, and how late the GUI's event loop runs while many downloads report at once.
#include "console.h"
#include "dialogs.h"
#include "download_panel.h"
#include "downloader.h"
#include "figures.h"
#include "gui_thread.h"
#include "local_http_server.h"
#include "settings.h"
#include "task_table.h"
#include "task_view.h"
#include "worker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

constexpr int messages = 20000;

// Messages a second through parse_line, parse_error and show, with `rows` rows in the table.
double message_rate(int rows)
{
    tessel::TaskRecords records;
    tessel::TaskTable table(records);
    tessel::TaskView view(&table, {[](const QString &, int) {}, [](const QString &, int) {},
                                   [](const QString &) {}, [](const QString &, int) {}, [] {}});
    view.show();
    // The measured row stands first, in view, whatever the number of rows below it.
    tessel::RunUpdate first;
    first.record = tessel::parse_line("[info] x");
    for (int row = 0; row < rows; ++row)
        records.show(records.row_for(QString("http://127.0.0.1/%1").arg(row), "/v", false), first);
    // As the downloads hand a run's records over to the GUI thread.
    const tessel::GuiThread gui(&view);
    const QString url = "http://127.0.0.1/0";
    const auto show = [&](const QString &shown_url, const tessel::RunUpdate &update) {
        gui.run([&] { records.show(records.row_for(shown_url, "/v", true), update); });
    };
    tessel::Downloader downloader(
        show, url,
        std::make_shared<const tessel::EngineOptions>(tessel::make_engine_options("/v", "", "")));
    QElapsedTimer timer;
    timer.start();
    std::atomic<bool> done = false;
    std::thread monitor([&] {
        for (int i = 0; i < messages; ++i) {
            const QString line =
                QString("[download]  %1.0% of   10.00MiB at    1.20MiB/s ETA 00:07").arg(i % 100);
            const tessel::LineRecord info = downloader.parse_line(line);
            downloader.parse_error(line);
            tessel::RunUpdates alone([&](const tessel::RunUpdate &update) { show(url, update); });
            alone.add(line, info);
            alone.flush();
        }
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    monitor.join();
    const double rate = messages / (double(timer.nsecsElapsed()) / 1e9);
    check_run(records.at(0).percent == "99.0%", "the row shows the last message");
    return rate;
}

// How late a 16 ms timer fires while `count` downloads run: the 50th and 99th percentiles
// and the worst, in ms.
QList<double> event_loop_delay(const LocalHttpServer &server, int count)
{
    QTabWidget nb;
    tessel::DownloadFrame frame(&nb);
    nb.show();
    QTemporaryDir saveto;
    QStringList urls;
    for (int i = 0; i < count; ++i)
        urls << server.url(QString("big%1.mp4").arg(i));
    frame.url_entry->setPlainText(urls.join('\n'));
    frame.path_entry->setText(saveto.path());
    // All of them at once, not a few at a time.
    tessel::settings::conf()["simultaneous_downloads"] = count;
    frame.download_video();

    QList<double> lateness;
    QElapsedTimer since;
    since.start();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        lateness << std::max(0.0, double(since.nsecsElapsed()) / 1e6 - 16);
        since.restart();
    });
    probe.start(16);
    const auto running = [&] {
        return std::any_of(urls.begin(), urls.end(),
                           [&](const QString &url) { return frame.run_of(url) != nullptr; });
    };
    QElapsedTimer limit;
    limit.start();
    while (running() && limit.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const QFileInfoList files = QDir(saveto.path()).entryInfoList(QDir::Files);
    check_run(std::count_if(files.begin(), files.end(),
                            [](const QFileInfo &file) { return file.size() == 8 << 20; }) == count,
              "every download is on disk whole");
    std::sort(lateness.begin(), lateness.end());
    const auto at = [&](double share) {
        return lateness[qsizetype(share * (lateness.size() - 1))];
    };
    return {at(0.5), at(0.99), lateness.back()};
}

} // namespace

int main(int argc, char *argv[])
{
    // The downloads run this program as their worker.
    if (tessel::is_download_worker(argc, argv))
        return tessel::download_worker_main(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    keep_table_apart();
    QTemporaryDir home, served;
    qputenv("HOME", QFile::encodeName(home.path()));
    tessel::settings::load();
    tessel::set_message_handler([](tessel::MessageKind, const QString &) {});
    // The diagnostic lines are written as in use, to a stream nobody reads.
    FILE *null = std::fopen("/dev/null", "w");
    tessel::set_stream_writer(tessel::Stream::out, [null](const QString &text) {
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), null);
        std::fflush(null);
    });

    QList<double> one_row, many_rows;
    for (int run = 0; run < 5; ++run) {
        one_row << message_rate(1);
        many_rows << message_rate(1000);
    }
    print_row({"messages handled a second (parse, diagnostic line, row) with 1,000 rows (5 runs)",
               many_rows, one_row, "at least 20,000, within 20% of the reference; reference: 1 row",
               [](const Figures &value, const std::optional<Figures> &ratio) {
                   return value.median >= 20000 && ratio && ratio->median >= 0.8;
               },
               "/s"});

    QFile big(served.filePath("big.mp4"));
    big.open(QIODevice::WriteOnly);
    big.write(QByteArray(8 << 20, 'x'));
    big.close();
    // A name each: two downloads never write one file.
    for (int i = 0; i < 20; ++i)
        QFile::link(big.fileName(), served.filePath(QString("big%1.mp4").arg(i)));
    LocalHttpServer server;
    if (!server.start(served.path(), 2 << 20))
        return 1;
    const QList<double> delay = event_loop_delay(server, 20);
    print_row({"event-loop delay of a 16 ms timer while 20 downloads run: p99 (p50-worst)",
               delay,
               {},
               "p99 under 50 ms",
               median_at_most(50)});
    return 0;
}
