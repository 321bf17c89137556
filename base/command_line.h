#pragma once

#include <QString>
#include <QStringList>

namespace tessel {

// The command line that Windows programs split back into `arguments`.
QString windows_command_line(const QStringList &arguments);

} // namespace tessel
