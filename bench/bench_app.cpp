// The whole program as a user meets it: start-up, the first row of a download, a large
// download, a conversion, and the console's memory after a flood of lines.
#include "console.h"
#include "conversion_command.h"
#include "converter_panel.h"
#include "dialogs.h"
#include "download_panel.h"
#include "figures.h"
#include "history.h"
#include "local_http_server.h"
#include "main.h"
#include "settings.h"
#include "task_table.h"
#include "tools_panel.h"
#include "worker.h"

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
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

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

// In a child process: from the parent's `started` moment to the first paint of the window,
// and the peak memory; `bare` builds the floor: a plain Qt window of the same widgets.
int startup_child(int argc, char *argv[], double started, bool bare)
{
    std::unique_ptr<QApplication> app;
    std::unique_ptr<tessel::MainWindow> window;
    std::unique_ptr<QWidget> plain;
    QWidget *root;
    if (bare) {
        app = std::make_unique<QApplication>(argc, argv);
        plain = std::make_unique<QWidget>();
        plain->resize(800, 600);
        auto *tabs = new QTabWidget(plain.get());
        for (const char *name : {"Download", "Setting", "Video Tools"})
            tabs->addTab(new QWidget, name);
        auto *page = new QVBoxLayout(tabs->widget(0));
        page->addWidget(new QPlainTextEdit);
        page->addWidget(new QTableView);
        (new QVBoxLayout(plain.get()))->addWidget(tabs);
        root = plain.get();
    } else {
        tessel::settings::load();
        tessel::settings::find_ffmpeg(QString::fromLocal8Bit(argv[0]));
        app = std::make_unique<QApplication>(argc, argv);
        window = std::make_unique<tessel::MainWindow>();
        root = window->root.get();
    }
    FirstPaint paint(root);
    root->show();
    wait_until([&] { return paint.painted; }, 30000);
    const double painted = now_ms() - started;
    const double peak = peak_mib();
    // The rows on screen, and the time the window takes to close (the history written).
    const int rows = window ? window->frame1->tree->rowCount() : 0;
    const double closing = now_ms();
    window.reset();
    dprintf(tessel::console_fd(tessel::Stream::out), "%.3f %.1f %d %.3f\n", painted, peak, rows,
            now_ms() - closing);
    return 0;
}

struct Startup
{
    double first_paint = 0; // ms from the start
    double peak = 0;        // MiB
    int rows = 0;           // of the history, on screen
    double closing = 0;     // ms
};

// A start of tessel, or of the bare window, with `home` as its home folder.
Startup startup(bool bare, const QString &home)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    child.setProcessEnvironment(env);
    const double started = now_ms();
    child.start(QCoreApplication::applicationFilePath(),
                {"--startup", QString::number(started, 'f', 3), bare ? "bare" : "tessel"});
    child.waitForFinished(120000);
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    const QList<QByteArray> values = lines.last().split(' ');
    return {values.value(0).toDouble(), values.value(1).toDouble(), values.value(2).toInt(),
            values.value(3).toDouble()};
}

// A home folder whose history holds `count` finished rows.
bool write_history(const QString &home, int count)
{
    QList<tessel::HistoryRow> rows;
    for (int i = 0; i < count; ++i)
        rows.append({QString("https://videos.example/watch?v=%1&list=PL%2").arg(i).arg(i % 97),
                     home + "/Videos", i % 3 ? "Succeed" : "Failed", "123.45MiB"});
    const QString folder = home + "/tessel";
    return QDir().mkpath(folder) && tessel::save_history(folder + "/history.json", rows);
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

// From the click on "Download" to the row on screen, and to the row's "Succeed".
std::pair<double, double> through_window(const QString &url, const QString &saveto)
{
    tessel::MainWindow window;
    window.root->show();
    tessel::DownloadFrame &frame = *window.frame1;
    frame.url_entry->setPlainText(url);
    frame.path_entry->setText(saveto);
    auto *view = window.nb->widget(0)->findChild<QTableView *>();
    FirstPaint row_shown(view->viewport(), [&] { return frame.tree->rowCount() > 0; });
    wait_until([] { return false; }, 200);
    const double started = now_ms();
    button(window.nb->widget(0), "Download")->click();
    wait_until([&] { return row_shown.painted; });
    const double first_row = now_ms() - started;
    wait_until([&] { return frame.tree->row_values(0).value(5) == "Succeed"; });
    return {first_row, now_ms() - started};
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
                             QByteArray(argv[3]) == "bare");

    QApplication app(argc, argv);
    keep_table_apart();
    QTemporaryDir home, served;
    qputenv("HOME", QFile::encodeName(home.path()));
    tessel::settings::load();
    tessel::settings::find_ffmpeg(QStandardPaths::findExecutable("ffmpeg"));
    tessel::set_message_handler([](tessel::MessageKind, const QString &) {});

    QList<double> starts, bare_starts, peaks, bare_peaks;
    for (int run = 0; run < 21; ++run) {
        const QTemporaryDir start_home, bare_home;
        const Startup tessel = startup(false, start_home.path());
        const Startup bare = startup(true, bare_home.path());
        starts << tessel.first_paint;
        peaks << tessel.peak;
        bare_starts << bare.first_paint;
        bare_peaks << bare.peak;
    }
    print_row("start to first painted window (21 runs)", figures(starts), figures(bare_starts),
              "within 1.2x; reference: a bare Qt window with three tabs, a table and a text area");
    print_row("peak memory at the first paint (21 runs)", figures(peaks), figures(bare_peaks),
              "under 40 MiB; reference: the bare window", "MiB");

    // Downloads from the local server.
    {
        QFile small(served.filePath("small.mp4"));
        small.open(QIODevice::WriteOnly);
        small.write(QByteArray(64 << 10, 'x'));
        QFile large(served.filePath("large.mp4"));
        large.open(QIODevice::WriteOnly);
        const QByteArray block(1 << 20, 'y');
        for (int i = 0; i < 500; ++i)
            large.write(block);
    }
    LocalHttpServer server;
    if (!server.start(served.path()))
        return 1;
    QList<double> first_rows, first_lines;
    for (int run = 0; run < 11; ++run) {
        const QTemporaryDir a(scratch_folder()), b(scratch_folder());
        first_rows << through_window(server.url("small.mp4"), a.path()).first;
        first_lines << engine_alone(server.url("small.mp4"), b.path()).first;
    }
    print_row("click on Download to the first row on screen (11 runs)", figures(first_rows),
              figures(first_lines), "at most 50 ms over the reference: yt-dlp's first line");

    QList<double> whole, alone, floor;
    for (int run = 0; run < 5; ++run) {
        {
            const QTemporaryDir saveto(scratch_folder());
            whole << through_window(server.url("large.mp4"), saveto.path()).second;
        }
        {
            const QTemporaryDir saveto(scratch_folder());
            alone << engine_alone(server.url("large.mp4"), saveto.path()).second;
        }
        const QTemporaryDir saveto(scratch_folder());
        floor << command_alone("curl",
                               {"-s", "-o", saveto.filePath("large.mp4"), server.url("large.mp4")});
    }
    print_row("a 500 MB download through the whole program (5 runs)", figures(whole),
              figures(alone), "ratio under 1.03; reference: yt-dlp alone");
    print_row("the same file with curl, the floor (5 runs)", figures(floor), figures(alone),
              "reference: yt-dlp alone");

    // A conversion of a 30-second video.
    const QString video = served.filePath("thirty.mp4");
    QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                 "testsrc=duration=30:size=640x360:rate=30", "-f", "lavfi", "-i",
                                 "sine=duration=30", "-c:v", "libx264", "-c:a", "aac", "-shortest",
                                 "-y", video});
    QList<double> converts, ffmpeg_alone;
    for (int run = 0; run < 7; ++run) {
        tessel::MainWindow window;
        window.root->show();
        auto *fc = window.nb->widget(2)->findChild<QPlainTextEdit *>();
        auto *file = window.nb->widget(2)->findChildren<QLineEdit *>().value(0);
        auto *format = window.nb->widget(2)->findChildren<QComboBox *>().value(0);
        file->setText(video);
        format->setCurrentText(".mkv");
        const double started = now_ms();
        button(window.nb->widget(2), "Convert")->click();
        wait_until([&] { return fc->toPlainText().endsWith("done!\n\n"); });
        converts << now_ms() - started;
        const auto cmd =
            tessel::conversion_command({tessel::settings::ffmpeg(), video, "", ".mkv", "", ""});
        if (!cmd)
            qFatal("%s", qPrintable(cmd.reason()));
        ffmpeg_alone << command_alone(cmd->first(), cmd->mid(1));
    }
    print_row("conversion of a 30-second video through Convert (7 runs)", figures(converts),
              figures(ffmpeg_alone), "ratio under 1.02; reference: ffmpeg alone, same arguments");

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
        wait_until([&] { return output->toPlainText().endsWith("999999 lines printed\n\n"); });
        const double took = now_ms() - started;
        print_row("memory after a million lines printed to the output area",
                  {resident_mib(), resident_mib(), resident_mib()}, Figures{idle, idle, idle},
                  "growth under 20 MiB; reference: the same window idle", "MiB");
        print_row("time to print a million lines from a background thread", {took, took, took},
                  std::nullopt, "");
    }

    // A long history against none; each run checks that every row came back.
    for (const int count : {10000, 300000}) {
        const QTemporaryDir long_home, empty_home;
        if (!write_history(long_home.path(), count))
            return 1;
        QList<double> long_starts, empty_starts, long_peaks, empty_peaks, closings;
        const int runs = count > 10000 ? 5 : 11;
        for (int run = 0; run < runs; ++run) {
            const Startup kept = startup(false, long_home.path());
            const Startup none = startup(false, empty_home.path());
            if (kept.rows != count || none.rows != 0) {
                fprintf(stderr, "history of %d rows: %d came back\n", count, kept.rows);
                return 1;
            }
            long_starts << kept.first_paint;
            long_peaks << kept.peak;
            closings << kept.closing;
            empty_starts << none.first_paint;
            empty_peaks << none.peak;
        }
        const QString rows = QLocale(QLocale::English).toString(count);
        print_row(qPrintable(QString("start to first painted window, %1 history rows (%2 runs)")
                                 .arg(rows)
                                 .arg(runs)),
                  figures(long_starts), figures(empty_starts),
                  "within 1.1x; reference: tessel with no history");
        print_row(qPrintable(QString("peak memory at the first paint, %1 history rows").arg(rows)),
                  figures(long_peaks), figures(empty_peaks), "reference: no history", "MiB");
        print_row(
            qPrintable(QString("closing the window, %1 history rows (history written)").arg(rows)),
            figures(closings), std::nullopt, "");
    }
    return 0;
}
