#include "runtime.h"

#include <QFileInfo>

namespace tessel {

void prepare_runtime()
{
    // The libraries' defaults serve here.
}

QString running_program()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

} // namespace tessel
