// The real program as a user meets it, measured from outside: an X client of this benchmark's
// own starts `tessel`, and the bare window beside it, and watches what reaches the screen.
#include "conf_file.h"
#include "engine_options.h"
#include "figures.h"
#include "local_http_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <optional>
#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace {

// The root's colour, which a window that has not painted yet still shows: nothing covers it
// before the program draws, and no window of Qt's draws it.
constexpr uint32_t unpainted = 0xff00ff;

class Screen
{
public:
    Screen() : connection_(xcb_connect(nullptr, nullptr))
    {
        check_run(!xcb_connection_has_error(connection_), "the benchmark reaches the X server");
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const uint32_t values[] = {unpainted, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
        xcb_change_window_attributes(connection_, root_, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                                     values);
        xcb_clear_area(connection_, 0, root_, 0, 0, 0, 0);
        xcb_flush(connection_);
    }
    ~Screen() { xcb_disconnect(connection_); }

    // The next top-level window a program maps, by `deadline` (ms, as now_ms counts).
    xcb_window_t next_mapped(double deadline)
    {
        for (;;) {
            while (const std::unique_ptr<xcb_generic_event_t, decltype(&free)> event{
                xcb_poll_for_event(connection_), &free}) {
                if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
                    continue;
                const auto *mapped = reinterpret_cast<xcb_map_notify_event_t *>(event.get());
                if (mapped->event == root_ && !mapped->override_redirect)
                    return mapped->window;
            }
            const double left = deadline - now_ms();
            if (left <= 0)
                return XCB_NONE;
            pollfd ready = {xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&ready, 1, int(left) + 1);
        }
    }

    // Whether `window` shows a painted frame: hardly any of the root's colour left under it,
    // and the many colours of drawn text, not a fill of the server's.
    bool painted(xcb_window_t window)
    {
        const std::optional<Image> image = image_of(window);
        if (!image)
            return false;
        int root_colour = 0;
        QSet<uint32_t> colours;
        for (const uint32_t pixel : image->pixels) {
            root_colour += pixel == unpainted;
            if (colours.size() < 16)
                colours.insert(pixel);
        }
        return root_colour * 100 < image->pixels.size() && colours.size() >= 3;
    }

    // The middle of the window's green "Download" button, in the window's own coordinates;
    // nothing when no such button shows.
    std::optional<std::pair<int, int>> download_button(xcb_window_t window)
    {
        const std::optional<Image> image = image_of(window);
        if (!image)
            return std::nullopt;
        qint64 x_sum = 0, y_sum = 0, count = 0;
        for (qsizetype i = 0; i < image->pixels.size(); ++i) {
            const uint32_t pixel = image->pixels[i];
            const int red = (pixel >> 16) & 0xff, green = (pixel >> 8) & 0xff, blue = pixel & 0xff;
            if (green > 100 && red < 40 && blue < 40) {
                x_sum += i % image->width;
                y_sum += i / image->width;
                ++count;
            }
        }
        if (count < 100)
            return std::nullopt;
        return std::pair{int(x_sum / count), int(y_sum / count)};
    }

    // A click of the first button at `x`, `y` in `window`, through the server's test input:
    // the program gets it as it gets a mouse's.
    void click(xcb_window_t window, int x, int y)
    {
        const std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)> at{
            xcb_translate_coordinates_reply(
                connection_, xcb_translate_coordinates(connection_, window, root_, x, y), nullptr),
            &free};
        check_run(at != nullptr, "the button's place on the screen");
        xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, at->dst_x,
                            at->dst_y, 0);
        for (const uint8_t type : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE})
            xcb_test_fake_input(connection_, type, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(connection_);
    }

    QByteArray title(xcb_window_t window)
    {
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> name{
            xcb_get_property_reply(connection_,
                                   xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                                   nullptr),
            &free};
        if (!name)
            return {};
        return QByteArray(static_cast<const char *>(xcb_get_property_value(name.get())),
                          xcb_get_property_value_length(name.get()));
    }

private:
    // A window's pixels as the screen shows them, 0xRRGGBB, row by row.
    struct Image
    {
        int width = 0;
        QList<uint32_t> pixels;
    };

    std::optional<Image> image_of(xcb_window_t window)
    {
        const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry{
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr),
            &free};
        if (!geometry || geometry->depth != 24)
            return std::nullopt;
        const std::unique_ptr<xcb_get_image_reply_t, decltype(&free)> reply{
            xcb_get_image_reply(connection_,
                                xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                              geometry->width, geometry->height, ~0u),
                                nullptr),
            &free};
        if (!reply)
            return std::nullopt;
        const auto *data = reinterpret_cast<const uint32_t *>(xcb_get_image_data(reply.get()));
        Image image{geometry->width, {}};
        image.pixels.resize(xcb_get_image_data_length(reply.get()) / 4);
        for (qsizetype i = 0; i < image.pixels.size(); ++i)
            image.pixels[i] = data[i] & 0xffffff;
        return image;
    }

    xcb_connection_t *connection_;
    xcb_window_t root_ = XCB_NONE;
};

// The most memory the process `pid` has held, in MiB.
double peak_mib(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

// A program started as a user starts it, with a home and a runtime folder of its own (and
// tessel's settings file there holding `settings`, when given), up to its first frame on the
// screen: its window must be the one titled `title`. Ended with this object.
class Start
{
public:
    Start(Screen &screen, const QString &program, const QByteArray &title,
          const tessel::Conf &settings = {})
    {
        const QString runtime = home_.filePath(QStringLiteral("run"));
        check_run(QDir().mkpath(runtime) &&
                      QFile::setPermissions(runtime, QFileDevice::ReadOwner |
                                                         QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner),
                  "a runtime folder for the start");
        if (!settings.empty())
            check_run(QDir().mkpath(home_.filePath(QStringLiteral("tessel"))) &&
                          tessel::write_conf(home_.filePath(QStringLiteral("tessel/settings.json")),
                                             settings),
                      "the settings file of the start");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home_.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        child_.setProcessEnvironment(environment);
        child_.setStandardOutputFile(QProcess::nullDevice());
        child_.setStandardErrorFile(QProcess::nullDevice());
        const double started = now_ms();
        child_.start(program, {});
        check_run(child_.waitForStarted(10000), "the program starts: " + program);
        const double deadline = started + 30000;
        window = screen.next_mapped(deadline);
        check_run(window != XCB_NONE, "a window of " + program + " shows");
        // Each look costs the server a copy of the window: a few a millisecond are enough.
        while (!screen.painted(window) && now_ms() < deadline)
            ::usleep(500);
        painted = now_ms() - started;
        peak = peak_mib(child_.processId());
        check_run(painted < 30000, "the window of " + program + " paints");
        check_run(screen.title(window) == title,
                  "the window that painted is the one titled " + QString::fromLatin1(title));
    }
    ~Start()
    {
        child_.terminate();
        if (!child_.waitForFinished(10000)) {
            child_.kill();
            child_.waitForFinished(10000);
        }
    }

    xcb_window_t window = XCB_NONE;
    double painted = 0; // ms from the start
    double peak = 0;    // MiB at the first paint

private:
    const QTemporaryDir home_;
    QProcess child_;
};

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

// A page of `videos` videos through the window: from the click on Download, the page's address
// alone in the address box, to every video on disk.
double page_through_window(Screen &screen, const QString &page, int videos, qint64 bytes)
{
    const QTemporaryDir saveto(QStringLiteral("/dev/shm/tessel-bench-XXXXXX"));
    const Start start(screen, QStringLiteral(TESSEL_EXE), "tessel",
                      {{tessel::keys::saveto, saveto.path().toStdString()},
                       {tessel::keys::videourl, page.toStdString()}});
    const std::optional<std::pair<int, int>> button = screen.download_button(start.window);
    check_run(button.has_value(), "the Download button shows");
    const double clicked = now_ms();
    screen.click(start.window, button->first, button->second);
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
    engine.setWorkingDirectory(saveto.path());
    const double started = now_ms();
    engine.start(QStandardPaths::findExecutable(QStringLiteral("yt-dlp")),
                 {"--ignore-config", "--config-locations", "-", "--encoding", "utf-8", "--", page});
    check_run(engine.waitForStarted(10000), "the engine starts");
    // Written at once: nothing runs this process's event loop meanwhile.
    engine.write(tessel::engine_config(tessel::make_engine_options(saveto.path(), "", "")));
    engine.closeWriteChannel();
    engine.waitForBytesWritten(10000);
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
            [&] { windowed << page_through_window(screen, server.url(page), videos, video_bytes); },
            [&] { alone << page_with_engine_alone(server.url(page), videos, video_bytes); });
    }
    const QByteArray figure = QStringLiteral("a page of 300 videos through the window, click on "
                                             "Download to every video on disk (yt-dlp %1, 5 runs)")
                                  .arg(engine_version())
                                  .toUtf8();
    print_row({figure.constData(), windowed, alone,
               "at most 1.25x; reference: yt-dlp alone, the same options", ratio_at_most(1.25)});
}

} // namespace

// With --page, the page's figure alone, for another engine first on the search path.
int main(int argc, char *argv[])
{
    const QCoreApplication app(argc, argv);
    keep_table_apart();
    Screen screen;
    if (!QCoreApplication::arguments().contains(QStringLiteral("--page")))
        start_rows(screen);
    page_row(screen);
    return 0;
}
