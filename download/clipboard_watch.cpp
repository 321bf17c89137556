/*
 * Turns clipboard changes into new addresses for the callback. Each change is either read at once
 * through Qt or, where an owner may stall, on a detached thread whose text comes back to the GUI
 * thread. Both paths end in the same filter against the box and the addresses already taken. The
 * flags and the taken set are used on the GUI thread alone, so they need no lock.
 */
#include "clipboard_watch.h"

#include "address_drop.h"
#include "clipboard_text.h"
#include "download_panel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <thread>

namespace tessel {

QStringList addresses_to_take(const QStringList &copied, const QString &box_text,
                              QSet<QString> &taken)
{
    QSet<QString> in_box;
    for (const QString &line : box_text.split(u'\n'))
        in_box.insert(line.trimmed());
    QStringList urls;
    for (const QString &url : copied) {
        // With a in the box and b copied twice, one b is returned. The skipped a does not join
        // `taken`, so it can still be taken once it leaves the box.
        if (is_address(url) && !in_box.contains(url) && !taken.contains(url)) {
            taken.insert(url);
            urls << url;
        }
    }
    return urls;
}

ClipboardWatch::ClipboardWatch(std::function<QString()> box_text,
                               std::function<void(const QStringList &urls)> take, QObject *parent)
    : QObject(parent), box_text_(std::move(box_text)), take_(std::move(take))
{
}

ClipboardWatch::~ClipboardWatch()
{
    // A detached read may outlive this object; once closed, its step no longer runs on a dead
    // `this`.
    gui_.close();
}

void ClipboardWatch::set_on(bool on)
{
    if (on == is_on())
        return;
    if (!on) {
        disconnect(watching_);
        watching_ = {};
        return;
    }
    watching_ = connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
                        [this] { take_copied(); });
}

void ClipboardWatch::take_copied()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    // What tessel copied itself, a row's address, is no new address.
    if (clipboard->ownsClipboard())
        return;
    if (reads_clipboard_aside())
        return read_aside();
    if (const QMimeData *data = clipboard->mimeData())
        take_addresses(dropped_addresses(*data));
}

void ClipboardWatch::read_aside()
{
    // Changes during a read merge: three of them cause one further read, not three.
    if (reading_) {
        read_again_ = true;
        return;
    }
    reading_ = true;
    // An owner that never answers holds this thread for the wait alone, and no window.
    constexpr int owner_wait_ms = 5000;
    std::thread([gui = gui_, this] {
        const std::optional<QString> text = clipboard_text(owner_wait_ms);
        gui.run([this, &text] { read_ended(text); });
    }).detach();
}

void ClipboardWatch::read_ended(const std::optional<QString> &text)
{
    reading_ = false;
    // `reading_` must be cleared first, or this call would only set the flag again.
    if (std::exchange(read_again_, false))
        read_aside();
    // Watching may have been turned off during the read; its text is then dropped.
    if (!text || !is_on())
        return;
    QMimeData data;
    data.setText(*text);
    take_addresses(dropped_addresses(data));
}

void ClipboardWatch::take_addresses(const QStringList &copied)
{
    if (const QStringList urls = addresses_to_take(copied, box_text_(), taken_); !urls.isEmpty())
        take_(urls);
}

} // namespace tessel
