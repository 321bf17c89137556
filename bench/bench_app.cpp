// The whole program as a user meets it: start-up, the first row of a download, a large
// download, a conversion, and the console's memory after a flood of lines.
#include "console.h"
#include "conversion_command.h"
#include "converter_panel.h"
#include "dialogs.h"
#include "download_panel.h"
#include "figures.h"
#include "history.h"
#include "history_rows.h"
#include "local_http_server.h"
#include "main.h"
#include "processes.h"
#include "settings.h"
#include "task_table.h"
#include "task_view.h"
#include "tools_panel.h"
#include "widgets.h"
#include "worker.h"
#include "worker_protocol.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <thread>
#include <unistd.h>

namespace {

// Reports the first paint of a widget.
class FirstPaint final : public QObject
{
public:
    explicit FirstPaint(
        QWidget *widget, std::function<bool()> ready = [] { return true; })
        : ready_(std::move(ready))
    {
        widget->installEventFilter(this);
    }
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && ready_())
            painted = true;
        return false;
    }

private:
    std::function<bool()> ready_;
};

double resident_mib()
{
    QFile statm("/proc/self/statm");
    statm.open(QIODevice::ReadOnly);
    return statm.readAll().split(' ').value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) /
           (1 << 20);
}

// This process's peak memory. Not getrusage's: its peak carries over from the parent that
// forked the process, through the exec.
double peak_mib()
{
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

// Runs the event loop until `done`, checking every 5 ms without taking a core from the
// processes measured.
bool wait_until(const std::function<bool()> &done, int msecs = 300000)
{
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done() || timer.elapsed() > msecs)
            loop.quit();
    });
    tick.start(5);
    if (!done())
        loop.exec();
    return done();
}

// In a child process: from the parent's `started` moment to the first paint of the window and
// to `rows` history rows on screen, and the peak memory then.
int startup_child(int argc, char *argv[], double started, int rows)
{
    tessel::settings::load();
    tessel::settings::find_ffmpeg(QString::fromLocal8Bit(argv[0]));
    QApplication app(argc, argv);
    auto window = std::make_unique<tessel::MainWindow>();
    QWidget *root = window->root.get();
    FirstPaint paint(root);
    root->show();
    if (!wait_until([&] { return paint.painted; }, 30000))
        return 1;
    const double painted = now_ms() - started;
    // The history's rows come after the first paint.
    const auto shown_rows = [&] { return window->frame1->tree->rowCount(); };
    if (rows > 0)
        wait_until([&] { return shown_rows() >= rows; }, 60000);
    const double rows_shown = now_ms() - started;
    const double peak = peak_mib();
    // The time the window takes to close (the history written when it changed).
    const int shown = shown_rows();
    const double closing = now_ms();
    window.reset();
    dprintf(tessel::console_fd(tessel::Stream::out), "%.3f %.3f %.1f %d %.3f\n", painted,
            rows_shown, peak, shown, now_ms() - closing);
    return 0;
}

struct Startup
{
    double first_paint = 0; // ms from the start
    double rows_shown = 0;  // ms from the start
    double peak = 0;        // MiB, once the rows are shown
    int rows = 0;           // of the history, on screen
    double closing = 0;     // ms
};

// A start of tessel with `home` as its home folder, whose history holds `rows` rows.
Startup startup(const QString &home, int rows = 0)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    child.setProcessEnvironment(env);
    const double started = now_ms();
    child.start(QCoreApplication::applicationFilePath(),
                {"--startup", QString::number(started, 'f', 3), QString::number(rows)});
    check_run(child.waitForFinished(120000) && child.exitStatus() == QProcess::NormalExit &&
                  child.exitCode() == 0,
              "a start of the window ends by itself");
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    const QList<QByteArray> values = lines.last().split(' ');
    check_run(values.size() == 5 && values[0].toDouble() > 0, "a start reports its first paint");
    return {values.value(0).toDouble(), values.value(1).toDouble(), values.value(2).toDouble(),
            values.value(3).toInt(), values.value(4).toDouble()};
}

// The time to the first output line of yt-dlp run alone, and to its end.
std::pair<double, double> engine_alone(const QString &url, const QString &saveto)
{
    QProcess engine;
    engine.setProcessChannelMode(QProcess::MergedChannels);
    // It saves into its working folder, as the worker runs it.
    engine.setWorkingDirectory(saveto);
    const double started = now_ms();
    engine.start(QStandardPaths::findExecutable("yt-dlp"),
                 {"--ignore-config", "--config-locations", "-", "--encoding", "utf-8", "--", url});
    // The options the program gives it, the ffmpeg location included.
    engine.write(
        tessel::engine_config(tessel::make_engine_options(saveto, "", tessel::settings::ffmpeg())));
    engine.closeWriteChannel();
    double first = -1;
    while (engine.waitForReadyRead(-1)) {
        if (first < 0 && engine.canReadLine())
            first = now_ms() - started;
        engine.readAll();
    }
    engine.waitForFinished(-1);
    return {first, now_ms() - started};
}

// The version the engine on the search path says it is.
QString engine_version()
{
    QProcess engine;
    engine.start(QStandardPaths::findExecutable("yt-dlp"), {"--version"});
    engine.waitForFinished(60000);
    return QString::fromUtf8(engine.readAllStandardOutput()).trimmed();
}

double command_alone(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    const double started = now_ms();
    process.start(program, arguments);
    while (process.waitForReadyRead(-1))
        process.readAll();
    process.waitForFinished(-1);
    return now_ms() - started;
}

QPushButton *button(QWidget *page, const QString &text)
{
    for (auto *candidate : page->findChildren<QPushButton *>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

// This process's settings and history from the home folder `home`.
void use_home(const QString &home)
{
    qputenv("HOME", QFile::encodeName(home));
    tessel::settings::load();
    tessel::settings::find_ffmpeg(QStandardPaths::findExecutable("ffmpeg"));
}

struct WindowRun
{
    double first_row = 0; // ms from the click to the row on screen
    double succeeded = 0; // ms from the click to the row's "Succeed"
};

// The download workers this process runs.
QList<qint64> workers()
{
    QList<qint64> found;
    for (const qint64 pid : processes::descendants_of(getpid())) {
        if (processes::command_line(pid).contains(tessel::download_worker_switch))
            found << pid;
    }
    return found;
}

// A download of `bytes` bytes through a window of a fresh home, as on a first start: no
// history brings a finished row back. As a user would, the address is pasted once the
// window's first seconds have passed, and Download clicked a second later; `engine_ready`
// keeps an engine loaded meanwhile, which the click must use. Checks that the row was seen
// before it read "Succeed", and the file on disk.
WindowRun through_window(const QString &url, const QString &saveto, qint64 bytes,
                         const QString &home_after, bool engine_ready)
{
    const QTemporaryDir home;
    use_home(home.path());
    tessel::settings::conf()["keep_engine_ready"] = engine_ready;
    WindowRun run;
    {
        tessel::MainWindow window;
        window.root->show();
        tessel::DownloadFrame &frame = *window.frame1;
        check_run(frame.tree->rowCount() == 0, "a fresh home shows no row");
        wait_until([] { return false; }, tessel::quiet_start_ms);
        frame.url_entry->setPlainText(url);
        frame.path_entry->setText(saveto);
        auto *view = frame.view;
        FirstPaint row_shown(view->viewport(), [&] { return frame.tree->rowCount() > 0; });
        wait_until([] { return false; }, 1000);
        const QList<qint64> ready = workers();
        check_run(ready.size() == (engine_ready ? 1 : 0),
                  QStringLiteral("%1 workers wait for the click").arg(ready.size()));
        const double started = now_ms();
        button(window.nb->widget(0), "Download")->click();
        const auto status = [&] { return frame.tree->row_values(0).value(5); };
        check_run(wait_until([&] { return row_shown.painted; }), "the row shows");
        run.first_row = now_ms() - started;
        check_run(!engine_ready || workers() == ready, "the waiting worker took the download");
        check_run(status() != "Succeed", "the row shows before the download has ended");
        check_run(wait_until([&] { return status() == "Succeed" || status() == "Failed"; }) &&
                      status() == "Succeed",
                  url + " reads Succeed, not " + status());
        run.succeeded = now_ms() - started;
    }
    check_run(holds_file_of(saveto, bytes),
              QStringLiteral("%1 holds the %2 bytes downloaded").arg(saveto).arg(bytes));
    use_home(home_after);
    return run;
}

QString scratch_folder()
{
    return QDir("/dev/shm").exists() ? "/dev/shm/tessel-bench-XXXXXX" : QString();
}

} // namespace

int main(int argc, char *argv[])
{
    if (tessel::is_download_worker(argc, argv))
        return tessel::download_worker_main(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--startup")
        return startup_child(argc, argv, QByteArray(argv[2]).toDouble(),
                             QByteArray(argv[3]).toInt());

    QApplication app(argc, argv);
    keep_table_apart();
    QTemporaryDir home, served;
    use_home(home.path());
    tessel::set_message_handler([](tessel::MessageKind, const QString &) {});

    // Only the figures of the first row, for a second engine.
    const bool first_row_only = argc == 2 && QByteArray(argv[1]) == "--first-row";

    // Downloads from the local server.
    constexpr qint64 small_bytes = 64 << 10, large_bytes = qint64(500) << 20;
    {
        QFile small(served.filePath("small.mp4"));
        small.open(QIODevice::WriteOnly);
        small.write(QByteArray(small_bytes, 'x'));
        QFile large(served.filePath("large.mp4"));
        large.open(QIODevice::WriteOnly);
        const QByteArray block(1 << 20, 'y');
        for (qint64 i = 0; i < large_bytes / block.size(); ++i)
            large.write(block);
    }
    LocalHttpServer server;
    if (!server.start(served.path()))
        return 1;
    const auto engine_run = [&](const QString &file, qint64 bytes) {
        const QTemporaryDir saveto(scratch_folder());
        const auto run = engine_alone(server.url(file), saveto.path());
        check_run(holds_file_of(saveto.path(), bytes), "yt-dlp alone downloads " + file);
        return run;
    };
    const auto window_run = [&](const QString &file, qint64 bytes, bool engine_ready) {
        const QTemporaryDir saveto(scratch_folder());
        return through_window(server.url(file), saveto.path(), bytes, home.path(), engine_ready);
    };
    QList<double> ready_rows, cold_rows, ready_lines, cold_lines;
    for (int run = 0; run < 11; ++run) {
        paired(
            run, [&] { ready_rows << window_run("small.mp4", small_bytes, true).first_row; },
            [&] { ready_lines << engine_run("small.mp4", small_bytes).first; });
        paired(
            run, [&] { cold_rows << window_run("small.mp4", small_bytes, false).first_row; },
            [&] { cold_lines << engine_run("small.mp4", small_bytes).first; });
    }
    const QByteArray engine = "yt-dlp " + engine_version().toUtf8();
    const QByteArray ready_figure =
        "click on Download to the first row on screen, an engine kept ready (" + engine +
        ", 11 runs)";
    const QByteArray cold_figure =
        "click on Download to the first row on screen, no engine kept ready (" + engine +
        ", 11 runs)";
    print_row({ready_figure.constData(), ready_rows, ready_lines,
               "at most 0.8x; reference: a cold yt-dlp's first line", ratio_at_most(0.8)});
    print_row(
        {cold_figure.constData(), cold_rows, cold_lines, "reference: a cold yt-dlp's first line"});
    if (first_row_only)
        return 0;

    QList<double> whole, alone, floor;
    for (int run = 0; run < 5; ++run) {
        paired(
            run, [&] { whole << window_run("large.mp4", large_bytes, false).succeeded; },
            [&] { alone << engine_run("large.mp4", large_bytes).second; });
        const QTemporaryDir saveto(scratch_folder());
        floor << command_alone("curl",
                               {"-s", "-o", saveto.filePath("large.mp4"), server.url("large.mp4")});
        check_run(holds_file_of(saveto.path(), large_bytes), "curl downloads large.mp4");
    }
    print_row({"a 500 MB download through the whole program (5 runs)", whole, alone,
               "ratio under 1.03; reference: yt-dlp alone", ratio_at_most(1.03)});
    print_row(
        {"the same file with curl, the floor (5 runs)", floor, alone, "reference: yt-dlp alone"});

    // A conversion of a 30-second video.
    const QString video = served.filePath("thirty.mp4");
    QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                 "testsrc=duration=30:size=640x360:rate=30", "-f", "lavfi", "-i",
                                 "sine=duration=30", "-c:v", "libx264", "-c:a", "aac", "-shortest",
                                 "-y", video});
    QList<double> converts, ffmpeg_alone;
    const auto cmd =
        tessel::conversion_command({tessel::settings::ffmpeg(), video, "", ".mkv", "", ""});
    check_run(bool(cmd), cmd.reason());
    // Both write the same file: each run starts without it and must leave it behind.
    const QString converted = cmd->value(cmd->size() - 2);
    const auto converted_anew = [&](const std::function<double()> &convert) {
        QFile::remove(converted);
        const double took = convert();
        check_run(QFileInfo(converted).size() > 0, "the conversion writes " + converted);
        return took;
    };
    for (int run = 0; run < 7; ++run) {
        paired(
            run,
            [&] {
                converts << converted_anew([&] {
                    tessel::MainWindow window;
                    window.root->show();
                    auto *fc = window.nb->widget(2)->findChild<QPlainTextEdit *>();
                    auto *file = window.nb->widget(2)->findChildren<QLineEdit *>().value(0);
                    auto *format = window.nb->widget(2)->findChildren<QComboBox *>().value(0);
                    file->setText(video);
                    format->setCurrentText(".mkv");
                    const double started = now_ms();
                    button(window.nb->widget(2), "Convert")->click();
                    check_run(wait_until([&] { return fc->toPlainText().endsWith("done!\n\n"); }),
                              "Convert prints done!");
                    return now_ms() - started;
                });
            },
            [&] {
                ffmpeg_alone << converted_anew(
                    [&] { return command_alone(cmd->first(), cmd->mid(1)); });
            });
    }
    print_row({"conversion of a 30-second video through Convert (7 runs)", converts, ffmpeg_alone,
               "ratio under 1.02; reference: ffmpeg alone, same arguments", ratio_at_most(1.02)});

    // The console after a million printed lines.
    {
        tessel::MainWindow window;
        window.root->show();
        wait_until([] { return false; }, 500);
        const double idle = resident_mib();
        const double started = now_ms();
        std::thread printer([] {
            for (int i = 0; i < 1000000; ++i)
                tessel::print_line(QString("[download]  %1 lines printed").arg(i));
        });
        auto *output = window.nb->widget(2)->findChild<QPlainTextEdit *>();
        printer.join();
        check_run(
            wait_until([&] { return output->toPlainText().endsWith("999999 lines printed\n\n"); }),
            "the last of a million lines shows");
        const double took = now_ms() - started;
        print_row({"memory growth after a million lines printed to the output area",
                   {resident_mib() - idle},
                   {},
                   "under 20 MiB over the same window idle",
                   median_at_most(20),
                   "MiB"});
        print_row({"time to print a million lines from a background thread", {took}});
    }

    // A long history against none; each run checks that every row came back.
    for (const int count : {10000, 300000}) {
        const QTemporaryDir long_home, empty_home;
        check_run(write_history(long_home.path(), count), "the history is written");
        QList<double> long_starts, empty_starts, long_rows, long_peaks, empty_peaks, closings;
        const int runs = count > 10000 ? 5 : 11;
        for (int run = 0; run < runs; ++run) {
            paired(
                run,
                [&] {
                    const Startup kept = startup(long_home.path(), count);
                    check_run(kept.rows == count, QStringLiteral("%1 of %2 history rows came back")
                                                      .arg(kept.rows)
                                                      .arg(count));
                    long_starts << kept.first_paint;
                    long_rows << kept.rows_shown;
                    long_peaks << kept.peak;
                    closings << kept.closing;
                },
                [&] {
                    const Startup none = startup(empty_home.path());
                    check_run(none.rows == 0, "no history brings no row");
                    empty_starts << none.first_paint;
                    empty_peaks << none.peak;
                });
        }
        const QByteArray rows = QLocale(QLocale::English).toString(count).toUtf8();
        const QByteArray starts_figure = "start to first painted window, " + rows +
                                         " history rows (" + QByteArray::number(runs) + " runs)";
        const QByteArray rows_figure = "start to " + rows + " history rows on screen";
        const QByteArray peaks_figure = "peak memory with " + rows + " history rows on screen";
        const QByteArray closing_figure =
            "closing the window, " + rows + " history rows, none changed";
        print_row({starts_figure.constData(), long_starts, empty_starts,
                   "within 1.1x; reference: tessel with no history", ratio_at_most(1.1)});
        print_row({rows_figure.constData(), long_rows, empty_starts,
                   "reference: first paint with no history"});
        print_row({peaks_figure.constData(),
                   long_peaks,
                   empty_peaks,
                   "reference: no history",
                   {},
                   "MiB"});
        print_row({closing_figure.constData(), closings});
    }
    return 0;
}
