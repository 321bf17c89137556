/*
 * Builds the advice from the name alone, used for package and file.
 */
#include "tool_status.h"

namespace tessel {

QString missing_tool_advice(const QString &name)
{
    return QStringLiteral("Install the %1 package, or put %1 beside tessel.").arg(name);
}

} // namespace tessel
