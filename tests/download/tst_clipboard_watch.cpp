#include "clipboard_watch.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

// Another program's hold on the clipboard, on a connection of its own: it answers a request
// for the text only when told to, as a program that hangs would never.
class ClipboardOwner
{
public:
    ClipboardOwner() : connection_(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
        clipboard_ = atom(connection_, "CLIPBOARD");
        xcb_set_selection_owner(connection_, window_, clipboard_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
    }
    ~ClipboardOwner() { xcb_disconnect(connection_); }

    // Whether a request for the clipboard came within 10 s, the window's events going on.
    bool wait_for_request()
    {
        return QTest::qWaitFor(
            [this] {
                while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
                    if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST)
                        request_.reset(reinterpret_cast<xcb_selection_request_event_t *>(event));
                    else
                        std::free(event);
                }
                return request_ != nullptr;
            },
            10000);
    }

    // Answers the request that came with `text`, as text of any kind it asked for.
    void answer(const QByteArray &text)
    {
        const xcb_selection_request_event_t &request = *request_;
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                            request.target, 8, uint32_t(text.size()), text.constData());
        xcb_selection_notify_event_t notify = {};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = request.property;
        xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&notify));
        xcb_flush(connection_);
        request_.reset();
    }

private:
    struct Free
    {
        void operator()(void *p) const { std::free(p); }
    };
    xcb_connection_t *connection_;
    xcb_window_t window_ = 0;
    xcb_atom_t clipboard_ = XCB_NONE;
    std::unique_ptr<xcb_selection_request_event_t, Free> request_;
};

} // namespace

class TestClipboardWatch : public QObject
{
    Q_OBJECT

private slots:
    // The window reads the clipboard aside: while its owner keeps it waiting, the window goes
    // on, and an answer that comes late is taken all the same.
    void an_owner_that_keeps_the_window_waiting_freezes_nothing()
    {
        QStringList taken;
        tessel::ClipboardWatch watch([] { return QString(); },
                                     [&taken](const QStringList &urls) { taken << urls; }, nullptr);
        watch.set_on(true);
        {
            ClipboardOwner slow;
            QVERIFY(slow.wait_for_request());
            slow.answer("http://copied/late");
            QTRY_COMPARE_WITH_TIMEOUT(taken, QStringList{"http://copied/late"}, 10000);
        }
        // One that never answers holds up no later copy.
        {
            ClipboardOwner hung;
            QVERIFY(hung.wait_for_request());
            ClipboardOwner next;
            QVERIFY(next.wait_for_request());
            next.answer("http://copied/next");
            QTRY_COMPARE_WITH_TIMEOUT(
                taken, QStringList({"http://copied/late", "http://copied/next"}), 20000);
        }
    }
};

// On an X server of its own, which Xvfb starts on a free display.
int main(int argc, char *argv[])
{
    int display[2];
    if (::pipe(display) != 0)
        return 2;
    QProcess xvfb;
    xvfb.setProgram("Xvfb");
    xvfb.setArguments({"-displayfd", QString::number(display[1]), "-screen", "0", "640x480x24",
                       "-nolisten", "tcp"});
    xvfb.setChildProcessModifier([fd = display[1]] { ::fcntl(fd, F_SETFD, 0); });
    xvfb.start();
    if (!xvfb.waitForStarted(10000)) {
        std::fprintf(stderr, "Xvfb did not start; scripts/test installs it\n");
        return 2;
    }
    ::close(display[1]);
    QByteArray number;
    char c = 0;
    pollfd wait = {display[0], POLLIN, 0};
    while (::poll(&wait, 1, 10000) > 0 && ::read(display[0], &c, 1) == 1 && c != '\n')
        number += c;
    if (number.isEmpty()) {
        std::fprintf(stderr, "Xvfb gave no display\n");
        return 2;
    }
    qputenv("DISPLAY", ":" + number);
    qputenv("QT_QPA_PLATFORM", "xcb");
    int status = 0;
    {
        QApplication app(argc, argv);
        TestClipboardWatch test;
        status = QTest::qExec(&test, argc, argv);
    }
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return status;
}

#include "tst_clipboard_watch.moc"
