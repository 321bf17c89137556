#include "private_server_platform.h"

#include <QStandardPaths>

namespace tessel {

std::optional<QString> private_server_folder()
{
    // Qt hands out this folder only when it is the user's own with mode 0700: another account
    // can neither take a name in it first nor connect.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? std::nullopt : std::optional(folder);
}

} // namespace tessel
