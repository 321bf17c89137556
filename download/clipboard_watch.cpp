/*
 * Listens for clipboard changes while switched on and passes on addresses that are new. Each
 * change is filtered against the address box's text at that moment and against the set of
 * addresses already handed over, which lasts as long as the object, even across switching off and
 * on.
 */
#include "clipboard_watch.h"

#include "address_drop.h"
#include "download_panel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace tessel {

QStringList addresses_to_take(const QStringList &copied, const QString &box_text,
                              QSet<QString> &taken)
{
    QSet<QString> in_box;
    for (const QString &line : box_text.split(u'\n'))
        in_box.insert(line.trimmed());
    QStringList urls;
    for (const QString &url : copied) {
        // Inserting into `taken` inside the loop also drops repeats within one copy: A, B, A gives
        // A, B. An address already in the box is skipped without joining `taken`.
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

void ClipboardWatch::set_on(bool on)
{
    if (on == is_on())
        return;
    if (!on) {
        disconnect(watching_);
        // `is_on` answers from this handle, so an empty one means off.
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
    const QMimeData *data = clipboard->mimeData();
    if (!data)
        return;
    if (const QStringList urls = addresses_to_take(dropped_addresses(*data), box_text_(), taken_);
        !urls.isEmpty())
        take_(urls);
}

} // namespace tessel
