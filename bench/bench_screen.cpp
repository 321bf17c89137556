// The real program as a user meets it, measured from outside: an X client of this benchmark's
// own starts `tessel`, and the bare window beside it, and watches what reaches the screen.
#include "conversion_command.h"
#include "engine_options.h"
#include "history_rows.h"
#include "local_http_server.h"
#include "screen.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Whether `folder` holds `count` files of `bytes` bytes each, and nothing half-written.
bool holds_files(const QString &folder, int count, qint64 bytes)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    return files.size() == count &&
           std::all_of(files.begin(), files.end(),
                       [&](const QFileInfo &file) { return file.size() == bytes; });
}

// Waits until `folder` holds the page's videos; the time it took, or a failed run.
double until_videos_in(const QString &folder, int videos, qint64 bytes, double since)
{
    const double deadline = since + 300000;
    while (!holds_files(folder, videos, bytes) && now_ms() < deadline)
        ::usleep(5000);
    check_run(holds_files(folder, videos, bytes),
              QStringLiteral("the page's %1 videos all on disk in %2 (%3 files there)")
                  .arg(videos)
                  .arg(folder)
                  .arg(QDir(folder).entryList(QDir::Files).size()));
    return now_ms() - since;
}

// tessel's settings for a start with `addresses` pasted into the address box and `saveto` chosen.
tessel::Conf pasted(const QString &saveto, const QString &addresses, bool engine_ready = true)
{
    return {{tessel::keys::saveto, saveto.toStdString()},
            {tessel::keys::videourl, addresses.toStdString()},
            {tessel::keys::keep_engine_ready, engine_ready}};
}

// The middle of `window`'s green Download button.
std::pair<int, int> download_button_of(Screen &screen, xcb_window_t window)
{
    const std::optional<QRect> button = screen.go_button(window);
    check_run(button.has_value(), "the Download button shows");
    return {button->center().x(), button->center().y()};
}

// Clicks the Download button at `button` in `window`; the moment of the click.
double click_download(Screen &screen, xcb_window_t window, std::pair<int, int> button)
{
    const double clicked = now_ms();
    screen.click(window, button.first, button.second);
    return clicked;
}

// Starts yt-dlp alone on `url` in `saveto`, given the options tessel gives it, as the worker
// starts it; the moment it started.
double start_engine_alone(QProcess &engine, const QString &url, const QString &saveto)
{
    engine.setWorkingDirectory(saveto);
    const double started = now_ms();
    engine.start(QStandardPaths::findExecutable(QStringLiteral("yt-dlp")),
                 {"--ignore-config", "--config-locations", "-", "--encoding", "utf-8", "--", url});
    check_run(engine.waitForStarted(10000), "the engine starts");
    // Written at once: nothing runs this process's event loop meanwhile.
    engine.write(tessel::engine_config(tessel::make_engine_options(saveto, "", "")));
    engine.closeWriteChannel();
    engine.waitForBytesWritten(10000);
    return started;
}

// A page of `videos` videos (or a video alone) through the window: from the click on Download,
// the page's address alone in the address box, to every video on disk. The click comes with
// the first frame, whether or not the window keeps an engine ready.
double page_through_window(Screen &screen, const QString &page, int videos, qint64 bytes,
                           bool engine_ready)
{
    const QTemporaryDir saveto(QStringLiteral("/dev/shm/tessel-bench-XXXXXX"));
    const Start start(screen, QStringLiteral(TESSEL_EXE), "tessel",
                      {.settings = pasted(saveto.path(), page, engine_ready)});
    const double clicked =
        click_download(screen, start.window, download_button_of(screen, start.window));
    return until_videos_in(saveto.path(), videos, bytes, clicked);
}

// The same page with the engine alone, given the options tessel gives it, to every video on
// disk.
double page_with_engine_alone(const QString &page, int videos, qint64 bytes)
{
    const QTemporaryDir saveto(QStringLiteral("/dev/shm/tessel-bench-XXXXXX"));
    QProcess engine;
    engine.setStandardOutputFile(QProcess::nullDevice());
    engine.setStandardErrorFile(QProcess::nullDevice());
    const double started = start_engine_alone(engine, page, saveto.path());
    const double took = until_videos_in(saveto.path(), videos, bytes, started);
    engine.waitForFinished(60000);
    return took;
}

// A page of `count` videos of `bytes` bytes each in `folder`, as the engine's generic
// extractor finds a playlist; its name.
QString write_page(const QString &folder, int count, qint64 bytes)
{
    const QString name = QStringLiteral("page-%1.html").arg(count);
    QFile page(QDir(folder).filePath(name));
    check_run(page.open(QIODevice::WriteOnly), "the page is written");
    page.write("<html><head><title>Clips</title></head><body>\n");
    for (int i = 1; i <= count; ++i) {
        const QString video = QStringLiteral("clip-%1.mp4").arg(i);
        QFile file(QDir(folder).filePath(video));
        check_run(file.open(QIODevice::WriteOnly) &&
                      file.write(QByteArray(bytes, char('a' + i % 26))) == bytes,
                  "a video of the page is written");
        page.write("<video src=\"" + video.toUtf8() + "\"></video>\n");
    }
    page.write("</body></html>\n");
    return name;
}

// The version of the engine on the search path, which both sides of the page's figure run.
QString engine_version()
{
    QProcess engine;
    engine.start(QStandardPaths::findExecutable(QStringLiteral("yt-dlp")), {"--version"});
    check_run(engine.waitForFinished(30000) && engine.exitCode() == 0,
              "the engine tells its version");
    return QString::fromUtf8(engine.readAllStandardOutput()).trimmed();
}

// A figure's name, `text` with the engine's version for its %1.
QByteArray engine_figure(const char *text)
{
    return QString::fromLatin1(text).arg(engine_version()).toUtf8();
}

void start_rows(Screen &screen)
{
    QList<double> starts, bare_starts, peaks, bare_peaks;
    for (int run = 0; run < 21; ++run) {
        paired(
            run,
            [&] {
                const Start start(screen, QStringLiteral(TESSEL_EXE), "tessel");
                starts << start.painted;
                peaks << start.peak;
            },
            [&] {
                const Start start(screen, QStringLiteral(BARE_WINDOW), "bare");
                bare_starts << start.painted;
                bare_peaks << start.peak;
            });
    }
    print_row({"start of `tessel` to its first frame on the screen, seen from outside (21 runs)",
               starts, bare_starts,
               "within 1.2x; reference: a bare Qt window with three tabs, a tree view and a text "
               "area, started alike",
               ratio_at_most(1.2)});
    print_row({"peak memory at that first frame (21 runs)", peaks, bare_peaks,
               "under 40 MiB; reference: the bare window", median_at_most(40), "MiB"});
}

// A 500 MiB video through the window against the engine alone, the click to the file on disk.
void large_row(Screen &screen)
{
    const QTemporaryDir served;
    constexpr qint64 bytes = qint64(500) << 20;
    QFile video(served.filePath(QStringLiteral("large.mp4")));
    check_run(video.open(QIODevice::WriteOnly) && video.resize(bytes), "the video is written");
    video.close();
    LocalHttpServer server;
    check_run(server.start(served.path()), "the local server starts");
    QList<double> windowed, alone;
    for (int run = 0; run < 5; ++run)
        paired(
            run,
            [&] {
                windowed << page_through_window(screen, server.url(QStringLiteral("large.mp4")), 1,
                                                bytes, false);
            },
            [&] {
                alone << page_with_engine_alone(server.url(QStringLiteral("large.mp4")), 1, bytes);
            });
    const QByteArray figure = engine_figure("a 500 MiB video through the window, no engine kept "
                                            "ready, click to the file on disk (yt-dlp %1, 5 runs)");
    print_row({figure.constData(), windowed, alone,
               "at most 1.0x; reference: yt-dlp alone, the same options", ratio_at_most(1.0)});
}

// Whether a pixel is of a progress bar's chunk: the blue of the style's highlight, shaded.
bool is_chunk(uint32_t pixel)
{
    const int red = (pixel >> 16) & 0xff, green = (pixel >> 8) & 0xff, blue = pixel & 0xff;
    return blue > 150 && red < 100 && green > 90 && green < 190;
}

// How many of the window's pixels show a progress bar's chunk where `before` showed white: the
// table's background, not a focus frame.
qsizetype chunk_pixels(const Screen::Image &now, const Screen::Image &before)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < std::min(now.pixels.size(), before.pixels.size()); ++i)
        count += before.pixels[i] == 0xffffff && is_chunk(now.pixels[i]);
    return count;
}

// A small video through the window: from the click on Download to the first frame with its
// row's progress bar, a percent, on the screen. The click comes three seconds after the first
// frame, as a user reads before clicking, whether or not the window keeps an engine ready.
double first_percent_through_window(Screen &screen, const QString &url, bool engine_ready)
{
    const QTemporaryDir saveto(QStringLiteral("/dev/shm/tessel-bench-XXXXXX"));
    const Start start(screen, QStringLiteral(TESSEL_EXE), "tessel",
                      {.settings = pasted(saveto.path(), url, engine_ready)});
    const std::pair<int, int> button = download_button_of(screen, start.window);
    ::usleep(3000000);
    const std::optional<Screen::Image> before = screen.image_of(start.window);
    check_run(before && chunk_pixels(*before, *before) == 0, "no progress shows before the click");
    const double clicked = click_download(screen, start.window, button);
    while (now_ms() < clicked + 30000) {
        if (const std::optional<Screen::Image> now = screen.image_of(start.window);
            now && chunk_pixels(*now, *before) >= 20)
            return now_ms() - clicked;
        ::usleep(500);
    }
    check_run(false, "the row's progress shows");
    return 0;
}

// The engine alone on the same video: from its start to its first progress line.
double first_percent_with_engine_alone(const QString &url)
{
    const QTemporaryDir saveto(QStringLiteral("/dev/shm/tessel-bench-XXXXXX"));
    QProcess engine;
    engine.setProcessChannelMode(QProcess::MergedChannels);
    const double started = start_engine_alone(engine, url, saveto.path());
    static const QRegularExpression progress(QStringLiteral(R"(\[download\] +[\d.]+%)"));
    QByteArray printed;
    double first = 0;
    while (first == 0 && engine.waitForReadyRead(30000)) {
        printed += engine.readAll();
        if (progress.match(QString::fromUtf8(printed)).hasMatch())
            first = now_ms() - started;
    }
    check_run(first > 0, "the engine prints its progress");
    engine.waitForFinished(30000);
    return first;
}

// Click to the first percent on screen, with an engine kept ready and without, against the
// engine's own start to its first progress line.
void first_percent_rows(Screen &screen)
{
    const QTemporaryDir served;
    QFile video(served.filePath(QStringLiteral("small.mp4")));
    check_run(video.open(QIODevice::WriteOnly) && video.write(QByteArray(3000, 's')) == 3000,
              "the video is written");
    video.close();
    LocalHttpServer server;
    check_run(server.start(served.path()), "the local server starts");
    const QString url = server.url(QStringLiteral("small.mp4"));
    QList<double> ready, cold, ready_alone, cold_alone;
    for (int run = 0; run < 11; ++run) {
        paired(
            run, [&] { ready << first_percent_through_window(screen, url, true); },
            [&] { ready_alone << first_percent_with_engine_alone(url); });
        paired(
            run, [&] { cold << first_percent_through_window(screen, url, false); },
            [&] { cold_alone << first_percent_with_engine_alone(url); });
    }
    const QByteArray ready_figure =
        engine_figure("click on Download to the row's first percent on screen, an engine kept "
                      "ready (yt-dlp %1, 11 runs)");
    const QByteArray cold_figure =
        engine_figure("click on Download to the row's first percent on screen, no engine kept "
                      "ready (yt-dlp %1, 11 runs)");
    print_row({ready_figure.constData(), ready, ready_alone,
               "at most 0.8x; reference: yt-dlp's own start to its first progress line",
               ratio_at_most(0.8)});
    print_row({cold_figure.constData(), cold, cold_alone,
               "at most 1.0x; reference: yt-dlp's own start to its first progress line",
               ratio_at_most(1.0)});
}

void page_row(Screen &screen)
{
    const QTemporaryDir served;
    constexpr int videos = 300;
    constexpr qint64 video_bytes = 3000;
    const QString page = write_page(served.path(), videos, video_bytes);
    LocalHttpServer server;
    check_run(server.start(served.path()), "the local server starts");
    QList<double> windowed, alone;
    for (int run = 0; run < 5; ++run) {
        paired(
            run,
            [&] {
                windowed << page_through_window(screen, server.url(page), videos, video_bytes,
                                                true);
            },
            [&] { alone << page_with_engine_alone(server.url(page), videos, video_bytes); });
    }
    const QByteArray figure = engine_figure("a page of 300 videos through the window, click on "
                                            "Download to every video on disk (yt-dlp %1, 5 runs)");
    print_row({figure.constData(), windowed, alone,
               "at most 1.25x; reference: yt-dlp alone, the same options", ratio_at_most(1.25)});
}

struct Press
{
    double took = 0;      // ms from the click to the title telling the downloads
    QList<double> delays; // ms each ping of the next 10 s waited for its answer
    double growth = 0;    // MiB the window holds more after them
};

// A click on Download with `count` addresses that the local server does not have, pasted as a
// user would, then 10 s of the queue at work with the window pinged every 20 ms; its memory
// read from outside before the click and after. Checks that the title told the downloads.
Press press_many(Screen &screen, const LocalHttpServer &server, int count)
{
    QStringList urls;
    for (int i = 0; i < count; ++i)
        urls << server.url(QStringLiteral("missing%1.mp4").arg(i));
    const QTemporaryDir saveto(QStringLiteral("/dev/shm/tessel-bench-XXXXXX"));
    const Start start(screen, QStringLiteral(TESSEL_EXE), "tessel",
                      {.settings = pasted(saveto.path(), urls.join(u'\n'))});
    const std::pair<int, int> button = download_button_of(screen, start.window);
    ::usleep(500000);
    const double idle = memory_mib(start.pid(), "VmRSS:");
    Press press;
    const double clicked = click_download(screen, start.window, button);
    while (now_ms() < clicked + 10000) {
        const double sent = now_ms();
        const std::optional<double> answered = screen.ping(start.window, sent + 10000);
        check_run(answered.has_value(), "the window answers its pings");
        press.delays << *answered;
        if (press.took == 0 && screen.title(start.window).startsWith("tessel - "))
            press.took = now_ms() - clicked;
        ::usleep(useconds_t(std::max(0.0, sent + 20 - now_ms()) * 1000));
    }
    press.growth = memory_mib(start.pid(), "VmRSS:") - idle;
    check_run(press.took > 0, "the title tells the downloads");
    return press;
}

void press_rows(Screen &screen)
{
    LocalHttpServer server;
    check_run(server.start(QDir::tempPath()), "the local server starts");
    Press press = press_many(screen, server, 10000);
    print_row({"pressing Download with 10,000 addresses, seen from outside: click to the title "
               "telling the downloads",
               {press.took},
               {},
               "under 100 ms",
               median_at_most(100)});
    std::sort(press.delays.begin(), press.delays.end());
    const double p99 = press.delays[qsizetype(0.99 * (press.delays.size() - 1))];
    print_row({"the next 10 s: the window's answer to a ping every 20 ms, p99 (p50-worst)",
               {press.delays[press.delays.size() / 2], p99, press.delays.back()},
               {},
               "worst under 50 ms",
               [&](const Figures &, const std::optional<Figures> &) {
                   return press.delays.back() < 50;
               }});
    print_row({"memory the window holds more with 10,000 addresses queued, 10 s after the click",
               {press.growth},
               {},
               "at most 10 MiB",
               median_at_most(10),
               "MiB"});
}

void history_row(Screen &screen)
{
    const QTemporaryDir home;
    check_run(write_history(home.path(), 300000), "the history is written");
    const QString history = home.filePath(QStringLiteral("tessel/history.json"));
    QList<double> long_starts, empty_starts;
    for (int run = 0; run < 11; ++run)
        paired(
            run,
            [&] {
                long_starts << Start(screen, QStringLiteral(TESSEL_EXE), "tessel",
                                     {.history = history})
                                   .painted;
            },
            [&] { empty_starts << Start(screen, QStringLiteral(TESSEL_EXE), "tessel").painted; });
    print_row({"start of `tessel` to its first frame on the screen, 300,000 history rows (11 runs)",
               long_starts, empty_starts, "within 1.1x; reference: tessel with no history",
               ratio_at_most(1.1)});
}

// The time on a processor the process `pid` has had, all its threads, in ms.
double cpu_ms(qint64 pid)
{
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedule(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (schedule.open(QIODevice::ReadOnly))
            total += schedule.readAll().split(' ').value(0).toDouble() / 1e6;
    }
    return total;
}

// The process's time once it has been idle for a while: less than a millisecond more in 300.
double once_idle(qint64 pid)
{
    const double deadline = now_ms() + 60000;
    for (double last = cpu_ms(pid);;) {
        ::usleep(300000);
        const double now = cpu_ms(pid);
        if (now - last < 1)
            return now;
        check_run(now_ms() < deadline, "the window goes idle");
        last = now;
    }
}

// Waits until `done` holds, by a minute from now.
template <typename Done> void until(const Done &done, const QString &what)
{
    const double deadline = now_ms() + 60000;
    while (!done() && now_ms() < deadline)
        ::usleep(5000);
    check_run(done(), what);
}

// The window's time a progress message of a playlist's last video, in microseconds: a page of
// `videos` videos clicked through the window, its engine a stand-in that prints yt-dlp's lines
// (playlist_engine.py) and holds the last video's progress back until the window, having
// taken the rest, is idle.
double message_cost_us(Screen &screen, int videos)
{
    constexpr int messages = 50000;
    const QTemporaryDir work;
    check_run(QFile::link(QStringLiteral(PLAYLIST_ENGINE), work.filePath(QStringLiteral("yt-dlp"))),
              "the stand-in engine in place");
    const QString ready = work.filePath(QStringLiteral("ready")),
                  go = work.filePath(QStringLiteral("go")),
                  done = work.filePath(QStringLiteral("done"));
    QProcessEnvironment added;
    added.insert(QStringLiteral("PATH"), work.path() + u':' + qEnvironmentVariable("PATH"));
    added.insert(QStringLiteral("PLAYLIST_VIDEOS"), QString::number(videos));
    added.insert(QStringLiteral("PLAYLIST_MESSAGES"), QString::number(messages));
    added.insert(QStringLiteral("PLAYLIST_READY"), ready);
    added.insert(QStringLiteral("PLAYLIST_GO"), go);
    added.insert(QStringLiteral("PLAYLIST_DONE"), done);
    const QTemporaryDir saveto(QStringLiteral("/dev/shm/tessel-bench-XXXXXX"));
    const Start start(
        screen, QStringLiteral(TESSEL_EXE), "tessel",
        {.settings = pasted(saveto.path(), QStringLiteral("http://127.0.0.1:9/page.html")),
         .added = added});
    click_download(screen, start.window, download_button_of(screen, start.window));
    until([&] { return QFile::exists(ready); },
          QStringLiteral("the stand-in printed %1 videos").arg(videos - 1));
    const double before = once_idle(start.pid());
    check_run(screen.title(start.window) == "tessel - 1 downloading", "the playlist downloads");
    check_run(QFile(go).open(QIODevice::WriteOnly), "the last video goes on");
    until([&] { return QFile::exists(done); }, "the stand-in printed every message");
    // Its end comes after every message, and the title tells it.
    until([&] { return screen.title(start.window) == "tessel"; }, "the window took the end");
    return (once_idle(start.pid()) - before) * 1000 / messages;
}

void message_row(Screen &screen)
{
    QList<double> many, few;
    for (int run = 0; run < 5; ++run)
        paired(
            run, [&] { many << message_cost_us(screen, 5000); },
            [&] { few << message_cost_us(screen, 10); });
    print_row({"a playlist's row, seen from outside: the window's processor time a progress "
               "message at 5,000 videos (50,000 messages, 5 runs)",
               many, few, "within 1.2x; reference: the same at 10 videos", ratio_at_most(1.2),
               "us"});
}

// The middle of the window's last tab, "Video Tools": the tabs are the window's first rows that
// differ from its background.
std::pair<int, int> last_tab_of(const Screen::Image &image)
{
    const uint32_t background = image.pixels.value(0);
    const auto differs = [&](int x, int y) {
        return image.pixels.value(qsizetype(y) * image.width + x, background) != background;
    };
    const int height = int(image.pixels.size() / image.width);
    const auto row_differs = [&](int y) {
        for (int x = 0; x < image.width; ++x)
            if (differs(x, y))
                return true;
        return false;
    };
    int top = 0;
    while (top < height && !row_differs(top))
        ++top;
    int right = -1;
    for (int y = top; y < top + 10; ++y)
        for (int x = 0; x < image.width; ++x)
            if (differs(x, y))
                right = std::max(right, x);
    check_run(top < height && right > 20, "the window shows its tabs");
    return {right - 20, top + 10};
}

// The middles of the white fields above `button` in a column of it, top to bottom: on the
// Video Tools tab the file, the folder to save into and the format.
QList<std::pair<int, int>> fields_above(const Screen::Image &image, const QRect &button)
{
    QList<std::pair<int, int>> fields;
    const int x = button.left() + 10;
    int white_from = -1;
    for (int y = 0; y < button.top(); ++y) {
        const bool white = image.pixels.value(qsizetype(y) * image.width + x) == 0xffffff;
        if (white && white_from < 0)
            white_from = y;
        if (!white && white_from >= 0) {
            if (y - white_from >= 10)
                fields << std::pair{x, (white_from + y) / 2};
            white_from = -1;
        }
    }
    return fields;
}

// Whether the middle of `button` shows its green, as it does when it takes clicks.
bool takes_clicks(Screen &screen, xcb_window_t window, const QRect &button)
{
    const std::optional<Screen::Image> middle =
        screen.image_of(window, QRect(button.center(), QSize(1, 1)));
    return middle && Screen::is_go_green(middle->pixels.value(0));
}

// The process id of a child of `parent` whose command line holds `word`; 0 when none does.
qint64 child_with(qint64 parent, const QByteArray &word)
{
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!stat.open(QIODevice::ReadOnly) || !command.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...: the name may hold spaces, not the closing parenthesis.
        const QByteArray status = stat.readAll();
        const QList<QByteArray> after_name = status.mid(status.lastIndexOf(')') + 2).split(' ');
        if (after_name.value(1).toLongLong() == parent && command.readAll().contains(word))
            return entry.toLongLong();
    }
    return 0;
}

// Waits, without a look a moment, until the process `pid` ended, by `deadline`.
void until_ended(qint64 pid, double deadline)
{
    const int handle = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    check_run(handle >= 0, "the process is watched");
    pollfd ended = {handle, POLLIN, 0};
    const int left = int(std::max(0.0, deadline - now_ms()));
    check_run(::poll(&ended, 1, left) == 1, "the process ends");
    ::close(handle);
}

// `video` converted to `format` through the Video Tools tab as a user does it, into
// `converted`: the tab clicked, the path typed into File, the format typed into its list, then
// from the click on Convert until the button takes clicks again, which it does once ffmpeg
// ended.
double conversion_through_window(Screen &screen, const QString &video, const QByteArray &format,
                                 const QString &converted)
{
    const Start start(screen, QStringLiteral(TESSEL_EXE), "tessel");
    const std::optional<QRect> download = screen.go_button(start.window);
    const std::optional<Screen::Image> first = screen.image_of(start.window);
    check_run(download && first, "the Download tab shows");
    const auto [tab_x, tab_y] = last_tab_of(*first);
    screen.click(start.window, tab_x, tab_y);
    std::optional<QRect> convert;
    until(
        [&] {
            convert = screen.go_button(start.window);
            return convert && *convert != *download;
        },
        "the Convert button shows");
    const QList<std::pair<int, int>> fields =
        fields_above(*screen.image_of(start.window), *convert);
    check_run(fields.size() == 3, "File, SaveTo and To Format show above Convert");
    screen.click(start.window, fields[0].first, fields[0].second);
    screen.type(QFile::encodeName(video));
    // From File to the format: past its button, SaveTo and that one's button.
    for (int field = 0; field < 4; ++field)
        screen.press(0xff09);
    screen.type(format);
    const double clicked = now_ms();
    screen.click(start.window, convert->center().x(), convert->center().y());
    // Looks at the screen cost the processors ffmpeg works on: none until ffmpeg ended.
    qint64 ffmpeg = 0;
    while ((ffmpeg = child_with(start.pid(), QFile::encodeName(converted))) == 0 &&
           now_ms() < clicked + 10000)
        ::usleep(1000);
    check_run(ffmpeg != 0, "Convert starts ffmpeg");
    until_ended(ffmpeg, clicked + 600000);
    while (!takes_clicks(screen, start.window, *convert) && now_ms() < clicked + 610000)
        ::usleep(1000);
    check_run(takes_clicks(screen, start.window, *convert), "Convert takes clicks again");
    return now_ms() - clicked;
}

void conversion_row(Screen &screen)
{
    const QTemporaryDir served(QStringLiteral("/dev/shm/tessel-bench-XXXXXX"));
    const QString video = served.filePath(QStringLiteral("clip.mp4"));
    check_run(QProcess::execute(QStringLiteral("ffmpeg"),
                                {"-v", "error", "-f", "lavfi", "-i",
                                 "testsrc=duration=60:size=1280x720:rate=30", "-f", "lavfi", "-i",
                                 "sine=duration=60", "-c:v", "libx264", "-preset", "veryfast",
                                 "-c:a", "aac", "-shortest", "-y", video}) == 0,
              "the 60-second clip is made");
    const QByteArray format = ".mkv";
    const tessel::Outcome<QStringList> command = tessel::conversion_command(
        {QStandardPaths::findExecutable(QStringLiteral("ffmpeg")), video, {}, format, {}, {}});
    check_run(bool(command), command.reason());
    // Both write the same file: each run starts without it and must leave it whole.
    const QString converted = command->value(command->size() - 2);
    qint64 alone_bytes = 0;
    const auto converted_anew = [&](const std::function<double()> &convert) {
        QFile::remove(converted);
        const double took = convert();
        const qint64 bytes = QFileInfo(converted).size();
        check_run(
            bytes > 0 && (alone_bytes == 0 || bytes == alone_bytes),
            QStringLiteral("the conversion writes %1 whole (%2 bytes)").arg(converted).arg(bytes));
        alone_bytes = bytes;
        return took;
    };
    QList<double> windowed, alone;
    for (int run = 0; run < 5; ++run)
        paired(
            run,
            [&] {
                windowed << converted_anew(
                    [&] { return conversion_through_window(screen, video, format, converted); });
            },
            [&] {
                alone << converted_anew(
                    [&] { return command_alone(command->first(), command->mid(1)); });
            });
    print_row({"a 60-second 720p clip converted to .mkv through Video Tools, the click on Convert "
               "to the button taking clicks again (5 runs)",
               windowed, alone, "at most 1.0x; reference: ffmpeg alone, the same arguments",
               ratio_at_most(1.0)});
}

} // namespace

// With --engine, the figures that depend on the engine alone (first percent, page, large video),
// for another engine first on the search path; with --messages, the playlist row's figure
// alone.
int main(int argc, char *argv[])
{
    const QCoreApplication app(argc, argv);
    keep_table_apart();
    Screen screen;
    const QStringList arguments = QCoreApplication::arguments();
    if (!arguments.contains(QStringLiteral("--engine")) &&
        !arguments.contains(QStringLiteral("--messages"))) {
        start_rows(screen);
        conversion_row(screen);
    }
    if (!arguments.contains(QStringLiteral("--messages"))) {
        first_percent_rows(screen);
        page_row(screen);
        large_row(screen);
    }
    if (!arguments.contains(QStringLiteral("--engine"))) {
        message_row(screen);
        press_rows(screen);
        history_row(screen);
    }
    return 0;
}
