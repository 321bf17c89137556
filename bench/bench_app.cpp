// The program's parts in this process: a long history's rows and the console's
// memory after a flood of lines. What a user meets from outside is bench_screen's.
#include "console.h"
#include "dialogs.h"
#include "download_panel.h"
#include "figures.h"
#include "history.h"
#include "history_rows.h"
#include "main.h"
#include "settings.h"
#include "task_table.h"
#include "widgets.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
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

// This process's settings and history from the home folder `home`.
void use_home(const QString &home)
{
    qputenv("HOME", QFile::encodeName(home));
    tessel::settings::load();
    tessel::settings::find_ffmpeg(QStandardPaths::findExecutable("ffmpeg"));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 4 && QByteArray(argv[1]) == "--startup")
        return startup_child(argc, argv, QByteArray(argv[2]).toDouble(),
                             QByteArray(argv[3]).toInt());

    QApplication app(argc, argv);
    keep_table_apart();
    QTemporaryDir home, served;
    use_home(home.path());
    tessel::set_message_handler([](tessel::MessageKind, const QString &) {});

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
