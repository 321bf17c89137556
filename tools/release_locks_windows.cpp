#include "release_locks.h"

#include <QOperatingSystemVersion>

namespace tessel {

QString engine_identifier()
{
    // As Python's platform.platform() writes the system, which calls Windows 11 by its name
    // (release 11, version 10.0 with a build from 22000 on).
    const QOperatingSystemVersion system = QOperatingSystemVersion::current();
    const int release =
        system.majorVersion() == 10 && system.microVersion() >= 22000 ? 11 : system.majorVersion();
    return QStringLiteral("win_exe Python 3 (CPython AMD64 64bit) - Windows-%1-%2.%3.%4-SP0")
        .arg(release)
        .arg(system.majorVersion())
        .arg(system.minorVersion())
        .arg(system.microVersion());
}

} // namespace tessel
