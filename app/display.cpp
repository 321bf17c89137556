/*
 * Answers whether one entry of a platform list can open a window: a single usable entry is enough,
 * so "wayland;xcb" passes when just an X server is named.
 */
#include "display.h"

#include <QStringList>

#include <algorithm>

namespace tessel {

bool platform_can_show(const QString &chosen, bool x_named, bool wayland_named)
{
    if (chosen.isEmpty())
        return x_named || wayland_named;
    const QStringList platforms = chosen.split(u';', Qt::SkipEmptyParts);
    return std::any_of(platforms.begin(), platforms.end(), [&](const QString &platform) {
        const QString name = platform.section(u':', 0, 0);
        if (name == u"xcb")
            return x_named;
        if (name.startsWith(u"wayland"))
            return wayland_named;
        return true;
    });
}

} // namespace tessel
