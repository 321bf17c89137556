/*
 * Reads the clipboard over an X connection of its own, so a slow owner holds up the calling thread
 * and not Qt's connection. An unseen window asks the owner to convert its content to UTF-8 text
 * and store it in a property on that window. The loop then waits for the owner's notice, fetches
 * the property and returns its text. Closing the connection, on whichever return, also destroys
 * the window.
 */
#include "clipboard_text.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScopeGuard>

#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <xcb/xcb.h>

namespace tessel {
namespace {

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

// Copied addresses are short: a text too long for one answer (sent in pieces) is no list of
// them.
constexpr uint32_t most_text_words = 1 << 18;

} // namespace

bool reads_clipboard_aside()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

std::optional<QString> clipboard_text(int wait_ms)
{
    const QDeadlineTimer deadline(wait_ms);
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    // Set before the error check because a failed xcb_connect still returns an object that must be
    // released.
    const auto disconnect = qScopeGuard([connection] { xcb_disconnect(connection); });
    if (xcb_connection_has_error(connection))
        return std::nullopt;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    const xcb_atom_t text = atom(connection, "UTF8_STRING");
    const xcb_atom_t property = atom(connection, "TESSEL_CLIPBOARD");
    xcb_convert_selection(connection, window, atom(connection, "CLIPBOARD"), text, property,
                          XCB_CURRENT_TIME);
    // Requests are buffered; an unsent conversion request would leave the poll waiting for an
    // answer nobody was asked for.
    xcb_flush(connection);
    pollfd wait = {xcb_get_file_descriptor(connection), POLLIN, 0};
    for (;;) {
        // Empty xcb's own queue before polling: an event already read from the socket would not
        // wake the poll.
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(event);
            // The top bit marks an event sent by another client, as this notice is: 0x9f & 0x7f
            // gives 31, XCB_SELECTION_NOTIFY.
            const bool answered = (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
            const bool has_text = answered && notify->property != XCB_NONE;
            std::free(event);
            if (!answered)
                continue;
            if (!has_text)
                return QString();
            // The length counts four-byte words, so 1 << 18 admits 1 MiB; anything longer leaves
            // bytes_after above zero and gives empty text.
            xcb_get_property_reply_t *reply = xcb_get_property_reply(
                connection,
                xcb_get_property(connection, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                 most_text_words),
                nullptr);
            const auto free_reply = qScopeGuard([reply] { std::free(reply); });
            if (!reply || reply->type != text || reply->bytes_after > 0)
                return QString();
            return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                                     xcb_get_property_value_length(reply));
        }
        if (xcb_connection_has_error(connection) || deadline.hasExpired() ||
            ::poll(&wait, 1, int(deadline.remainingTime())) < 0)
            return std::nullopt;
    }
}

} // namespace tessel
