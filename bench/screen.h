#pragma once
// The screen as an X client of the benchmark's own sees it, and programs started onto it as a
// user starts them.
#include "conf_file.h"
#include "figures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QSet>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <optional>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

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
        // Qt answers a ping to the root with the structure mask.
        const uint32_t values[] = {unpainted, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                                  XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_change_window_attributes(connection_, root_, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                                     values);
        xcb_clear_area(connection_, 0, root_, 0, 0, 0, 0);
        xcb_flush(connection_);
    }
    ~Screen() { xcb_disconnect(connection_); }

    // The next top-level window a program maps, by `deadline` (ms, as now_ms counts).
    xcb_window_t next_mapped(double deadline)
    {
        xcb_window_t mapped = XCB_NONE;
        wait_for_event(XCB_MAP_NOTIFY, deadline, [&](const xcb_generic_event_t *event) {
            const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event);
            if (map->event == root_ && !map->override_redirect)
                mapped = map->window;
            return mapped != XCB_NONE;
        });
        return mapped;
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

    // The box of the window's green button, "Download" or "Convert", in the window's own
    // coordinates; nothing when no such button shows.
    std::optional<QRect> go_button(xcb_window_t window)
    {
        const std::optional<Image> image = image_of(window);
        if (!image)
            return std::nullopt;
        QRect box;
        qint64 count = 0;
        for (qsizetype i = 0; i < image->pixels.size(); ++i) {
            if (is_go_green(image->pixels[i])) {
                box |= QRect(int(i % image->width), int(i / image->width), 1, 1);
                ++count;
            }
        }
        if (count < 100)
            return std::nullopt;
        return box;
    }

    static bool is_go_green(uint32_t pixel)
    {
        const int red = (pixel >> 16) & 0xff, green = (pixel >> 8) & 0xff, blue = pixel & 0xff;
        return green > 100 && red < 40 && blue < 40;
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

    // Types `text`, ASCII, into the window that has the focus, as a keyboard would: each
    // character's key, with Shift where the keymap puts the character there.
    void type(const QByteArray &text)
    {
        for (const char c : text)
            press(xcb_keysym_t(uchar(c)));
    }

    // A press and release of the key of `keysym` (0xff0d: Return), with Shift where the
    // keymap puts the keysym there.
    void press(xcb_keysym_t keysym)
    {
        const std::optional<std::pair<xcb_keycode_t, bool>> key = key_of(keysym);
        check_run(key.has_value(),
                  QStringLiteral("the keymap has the key 0x%1").arg(keysym, 0, 16));
        const std::optional<std::pair<xcb_keycode_t, bool>> shift = key_of(0xffe1);
        check_run(shift.has_value(), "the keymap has Shift");
        if (key->second)
            xcb_test_fake_input(connection_, XCB_KEY_PRESS, shift->first, XCB_CURRENT_TIME,
                                XCB_NONE, 0, 0, 0);
        for (const uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE})
            xcb_test_fake_input(connection_, type, key->first, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        if (key->second)
            xcb_test_fake_input(connection_, XCB_KEY_RELEASE, shift->first, XCB_CURRENT_TIME,
                                XCB_NONE, 0, 0, 0);
        xcb_flush(connection_);
    }

    // How long the program of `window` takes to answer a window manager's ping (_NET_WM_PING),
    // which Qt answers from its event loop; nothing by `deadline` (ms, as now_ms counts).
    std::optional<double> ping(xcb_window_t window, double deadline)
    {
        xcb_client_message_event_t asked = {};
        asked.response_type = XCB_CLIENT_MESSAGE;
        asked.format = 32;
        asked.window = window;
        asked.type = atom("WM_PROTOCOLS");
        asked.data.data32[0] = atom("_NET_WM_PING");
        asked.data.data32[1] = ++pings_;
        asked.data.data32[2] = window;
        const double sent = now_ms();
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&asked));
        xcb_flush(connection_);
        const bool answered =
            wait_for_event(XCB_CLIENT_MESSAGE, deadline, [&](const xcb_generic_event_t *event) {
                const auto *answer = reinterpret_cast<const xcb_client_message_event_t *>(event);
                return answer->window == root_ && answer->data.data32[1] == pings_;
            });
        return answered ? std::optional(now_ms() - sent) : std::nullopt;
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

    // A window's pixels as the screen shows them, 0xRRGGBB, row by row.
    struct Image
    {
        int width = 0;
        QList<uint32_t> pixels;
    };

    // The whole window, or its `part` alone, which costs the server less.
    std::optional<Image> image_of(xcb_window_t window, std::optional<QRect> part = std::nullopt)
    {
        const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry{
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr),
            &free};
        if (!geometry || geometry->depth != 24)
            return std::nullopt;
        const QRect taken = part.value_or(QRect(0, 0, geometry->width, geometry->height));
        const std::unique_ptr<xcb_get_image_reply_t, decltype(&free)> reply{
            xcb_get_image_reply(connection_,
                                xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                                              int16_t(taken.x()), int16_t(taken.y()),
                                              uint16_t(taken.width()), uint16_t(taken.height()),
                                              ~0u),
                                nullptr),
            &free};
        if (!reply)
            return std::nullopt;
        const auto *data = reinterpret_cast<const uint32_t *>(xcb_get_image_data(reply.get()));
        Image image{taken.width(), {}};
        image.pixels.resize(xcb_get_image_data_length(reply.get()) / 4);
        for (qsizetype i = 0; i < image.pixels.size(); ++i)
            image.pixels[i] = data[i] & 0xffffff;
        return image;
    }

private:
    // Takes the events of `type` until `wanted` holds for one, by `deadline`; whether it did.
    template <typename Wanted>
    bool wait_for_event(uint8_t type, double deadline, const Wanted &wanted)
    {
        for (;;) {
            while (const std::unique_ptr<xcb_generic_event_t, decltype(&free)> event{
                xcb_poll_for_event(connection_), &free}) {
                if ((event->response_type & 0x7f) == type && wanted(event.get()))
                    return true;
            }
            const double left = deadline - now_ms();
            if (left <= 0)
                return false;
            pollfd ready = {xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&ready, 1, int(left) + 1);
        }
    }

    // The key that gives `keysym`, and whether with Shift.
    std::optional<std::pair<xcb_keycode_t, bool>> key_of(xcb_keysym_t keysym)
    {
        const xcb_setup_t *setup = xcb_get_setup(connection_);
        const std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&free)> map{
            xcb_get_keyboard_mapping_reply(
                connection_,
                xcb_get_keyboard_mapping(connection_, setup->min_keycode,
                                         uint8_t(setup->max_keycode - setup->min_keycode + 1)),
                nullptr),
            &free};
        if (!map)
            return std::nullopt;
        const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(map.get());
        const int per_key = map->keysyms_per_keycode;
        for (int shifted = 0; shifted < std::min(per_key, 2); ++shifted) {
            for (int key = setup->min_keycode; key <= setup->max_keycode; ++key) {
                if (keysyms[(key - setup->min_keycode) * per_key + shifted] == keysym)
                    return std::pair{xcb_keycode_t(key), shifted == 1};
            }
        }
        return std::nullopt;
    }

    xcb_atom_t atom(const char *name)
    {
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply{
            xcb_intern_atom_reply(connection_,
                                  xcb_intern_atom(connection_, 0, uint16_t(strlen(name)), name),
                                  nullptr),
            &free};
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    xcb_connection_t *connection_;
    xcb_window_t root_ = XCB_NONE;
    uint32_t pings_ = 0;
};

// A figure of the process `pid`'s memory in MiB: `field` "VmHWM:", the most it has held, or
// "VmRSS:", what it holds now.
inline double memory_mib(qint64 pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

// What a start finds in its home besides a runtime folder: tessel's settings file holding
// `settings`, when given, a copy of the history file `history`, when named, and `added` in
// its environment.
struct Home
{
    tessel::Conf settings = {};
    QString history = {};
    QProcessEnvironment added = {};
};

// A program started as a user starts it, with a home of its own as `home` says, up to its
// first frame on the screen: its window must be the one titled `title`. Ended with this
// object.
class Start
{
public:
    Start(Screen &screen, const QString &program, const QByteArray &title, const Home &home = {})
    {
        const QString runtime = home_.filePath(QStringLiteral("run"));
        check_run(QDir().mkpath(runtime) &&
                      QFile::setPermissions(runtime, QFileDevice::ReadOwner |
                                                         QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner),
                  "a runtime folder for the start");
        const QString own = home_.filePath(QStringLiteral("tessel"));
        check_run(QDir().mkpath(own), "tessel's folder in the home");
        if (!home.settings.empty())
            check_run(bool(tessel::write_conf(QDir(own).filePath(QStringLiteral("settings.json")),
                                              home.settings)),
                      "the settings file of the start");
        if (!home.history.isEmpty())
            check_run(QFile::copy(home.history, QDir(own).filePath(QStringLiteral("history.json"))),
                      "the history of the start");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home_.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        environment.insert(home.added);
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
        peak = memory_mib(child_.processId(), "VmHWM:");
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

    qint64 pid() const { return child_.processId(); }

    xcb_window_t window = XCB_NONE;
    double painted = 0; // ms from the start
    double peak = 0;    // MiB at the first paint

private:
    const QTemporaryDir home_;
    QProcess child_;
};
