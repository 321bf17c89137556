/*
 * Finds web addresses in dragged or pasted data and turns drops on watched widgets into a call
 * with those addresses. A single filter object can serve several widgets, since it sees their
 * events before they do. Moves and drops read the data through the same function, so the cursor
 * promises what a drop would take.
 */
#include "address_drop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace tessel {

QStringList dropped_addresses(const QMimeData &data)
{
    QStringList urls;
    if (data.hasUrls()) {
        for (const QUrl &url : data.urls()) {
            if (!url.isLocalFile() && url.isValid())
                urls << url.toString();
        }
        // Data with links never falls through to its text, so a dropped local file gives an empty
        // list, not its path.
        return urls;
    }
    for (const QString &line : data.text().split(u'\n')) {
        if (const QString url = line.trimmed(); !url.isEmpty())
            urls << url;
    }
    return urls;
}

AddressDrop::AddressDrop(std::function<void(const QStringList &urls)> take, QObject *parent)
    : QObject(parent), take_(std::move(take))
{
}

void AddressDrop::watch(QWidget *widget)
{
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

bool AddressDrop::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (dropped_addresses(*drag->mimeData()).isEmpty())
            drag->ignore();
        else
            drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList urls = dropped_addresses(*drop->mimeData());
        // With no address in it, the drop goes on to the widget's own handling.
        if (urls.isEmpty())
            return QObject::eventFilter(watched, event);
        drop->acceptProposedAction();
        take_(urls);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace tessel
