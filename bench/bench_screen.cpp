// The real program as a user meets it, measured from outside: an X client of this benchmark's
// own starts `tessel`, and the bare window beside it, and watches what reaches the screen.
#include "figures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <poll.h>
#include <xcb/xcb.h>

#include <memory>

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
        xcb_change_window_attributes(connection_, root_,
                                     XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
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
        const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry{
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr),
            &free};
        if (!geometry)
            return false;
        const std::unique_ptr<xcb_get_image_reply_t, decltype(&free)> image{
            xcb_get_image_reply(connection_,
                                xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0,
                                              0, geometry->width, geometry->height, ~0u),
                                nullptr),
            &free};
        if (!image || geometry->depth != 24)
            return false;
        const auto *pixels = reinterpret_cast<const uint32_t *>(xcb_get_image_data(image.get()));
        const int count = xcb_get_image_data_length(image.get()) / 4;
        int root_colour = 0;
        QSet<uint32_t> colours;
        for (int i = 0; i < count; ++i) {
            const uint32_t pixel = pixels[i] & 0xffffff;
            root_colour += pixel == unpainted;
            if (colours.size() < 16)
                colours.insert(pixel);
        }
        return root_colour * 100 < count && colours.size() >= 3;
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

struct Start
{
    double painted = 0; // ms from the start
    double peak = 0;    // MiB at the first paint
};

// A start of `program`, with a home and a runtime folder of its own, to its first frame on
// the screen: the window must be the one titled `title`.
Start start_once(Screen &screen, const QString &program, const QByteArray &title)
{
    const QTemporaryDir home;
    const QString runtime = home.filePath(QStringLiteral("run"));
    check_run(QDir().mkpath(runtime) &&
                  QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner),
              "a runtime folder for the start");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    child.setProcessEnvironment(environment);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    const double started = now_ms();
    child.start(program, {});
    check_run(child.waitForStarted(10000), "the program starts: " + program);
    const double deadline = started + 30000;
    const xcb_window_t window = screen.next_mapped(deadline);
    check_run(window != XCB_NONE, "a window of " + program + " shows");
    // Each look costs the server a copy of the window: a few a millisecond are enough.
    while (!screen.painted(window) && now_ms() < deadline)
        ::usleep(500);
    const Start start{now_ms() - started, peak_mib(child.processId())};
    check_run(start.painted < 30000, "the window of " + program + " paints");
    check_run(screen.title(window) == title,
              "the window that painted is the one titled " + QString::fromLatin1(title));
    child.terminate();
    if (!child.waitForFinished(10000)) {
        child.kill();
        child.waitForFinished(10000);
    }
    return start;
}

} // namespace

int main(int argc, char *argv[])
{
    const QCoreApplication app(argc, argv);
    keep_table_apart();
    Screen screen;
    QList<double> starts, bare_starts, peaks, bare_peaks;
    constexpr int runs = 21;
    for (int run = 0; run < runs; ++run) {
        // Alternating which goes first, so neither always finds the caches the other left.
        const auto tessel = [&] {
            const Start start = start_once(screen, QStringLiteral(TESSEL_EXE), "tessel");
            starts << start.painted;
            peaks << start.peak;
        };
        const auto bare = [&] {
            const Start start = start_once(screen, QStringLiteral(BARE_WINDOW), "bare");
            bare_starts << start.painted;
            bare_peaks << start.peak;
        };
        if (run % 2 == 0) {
            tessel();
            bare();
        } else {
            bare();
            tessel();
        }
    }
    print_row({"start of `tessel` to its first frame on the screen, seen from outside (21 runs)",
               starts, bare_starts,
               "within 1.2x; reference: a bare Qt window with three tabs, a tree view and a text "
               "area, started alike",
               ratio_at_most(1.2)});
    print_row({"peak memory at that first frame (21 runs)", peaks, bare_peaks,
               "under 40 MiB; reference: the bare window", median_at_most(40), "MiB"});
    return 0;
}
